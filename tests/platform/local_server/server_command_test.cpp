// How a class's registration becomes the program and arguments to start.
#include <gtest/gtest.h>

#include "platform/local_server/server_command.h"
#include "tests/platform/local_server/support/local_server_fixture.h"

namespace qv::local_server::testing {
namespace {

using Arguments = std::vector<std::string>;

// In the fourth row the splitter sees a\"b, "c\\" and d\\e once C++ escaping is undone. A
// backslash before a quote makes the quote literal, a doubled one before a closing quote gives a
// single backslash, and backslashes with no quote after them stay as they are. The fifth row shows
// that no shell is involved: the semicolon, $HOME, backquotes and pipe come out as ordinary text.
TEST(ServerCommand, CommandLinesSplitAsTheyAreQuoted) {
  const struct {
    const char* line;
    Arguments expected;
  } cases[] = {
      {"/opt/q/server", {"/opt/q/server"}},
      {"  /opt/q/server   -a\t b ", {"/opt/q/server", "-a", "b"}},
      {"\"/opt/my server/run\" /automation", {"/opt/my server/run", "/automation"}},
      {"/x a\\\"b \"c\\\\\" d\\\\e", {"/x", "a\"b", "c\\", "d\\\\e"}},
      {"/x \"\" ;rm -rf $HOME `id` | cat", {"/x", "", ";rm", "-rf", "$HOME", "`id`", "|", "cat"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.expected);
  }
}

TEST(ServerCommand, ComesFromTheLocalServerOrTheSurrogateRegistration) {
  const CLSID program = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000A1");
  const CLSID hosted = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000A2");
  const CLSID own_host = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000A3");
  const CLSID in_process_only = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000A4");
  const std::u16string appid = u"{5E7A0C11-0000-4000-8000-0000000000B1}";
  const std::u16string own_appid = u"{5E7A0C11-0000-4000-8000-0000000000B2}";
  SetClassText(ClassKey(program) + u"\\LocalServer32", u"\"/opt/q/my server\" -x");
  SetClassText(ClassKey(hosted) + u"\\InprocServer32", u"/opt/q/libthing.so");
  // A surrogate is found in two steps: the AppID value on the class key names a key under AppID,
  // and DllSurrogate is looked up there.
  SetClassText(ClassKey(hosted), appid, u"AppID");
  SetClassText(u"AppID\\" + appid, u"", u"DllSurrogate");
  // This class gets no InprocServer32 key, yet a command is still expected for it: the AppID
  // registration is enough to find the host.
  SetClassText(ClassKey(own_host), own_appid, u"AppID");
  SetClassText(u"AppID\\" + own_appid, u"/opt/q/host", u"DllSurrogate");
  // With neither LocalServer32 nor an AppID there is no program that could run this class, hence
  // REGDB_E_CLASSNOTREG below.
  SetClassText(ClassKey(in_process_only) + u"\\InprocServer32", u"/opt/q/libthing.so");

  const struct {
    const char* what;
    const CLSID* clsid;
    HRESULT hr;
    // -Embedding comes last in each command. A surrogate also gets the class id in braces before
    // it, as the same host program can serve different classes.
    Arguments expected;
  } cases[] = {
      {"a program of its own", &program, S_OK, {"/opt/q/my server", "-x", "-Embedding"}},
      {"the default surrogate", &hosted, S_OK,
       {"/host/default", "{5E7A0C11-0000-4000-8000-0000000000A2}", "-Embedding"}},
      {"a surrogate of its own", &own_host, S_OK,
       {"/opt/q/host", "{5E7A0C11-0000-4000-8000-0000000000A3}", "-Embedding"}},
      {"in process only", &in_process_only, REGDB_E_CLASSNOTREG, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerCommand command;
    EXPECT_EQ(FindServerCommand(*c.clsid, "/host/default", &command), c.hr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(command.arguments, c.expected);
    }
  }
  EXPECT_TRUE(WantsSurrogate(hosted));
  EXPECT_FALSE(WantsSurrogate(program));
  EXPECT_FALSE(WantsSurrogate(in_process_only));
}

}  // namespace
}  // namespace qv::local_server::testing
