// The surrogate host serves an in-process class whose registration asks
// for a surrogate, and nothing else.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/com/activation.h"
#include "platform/local_server/host/surrogate.h"
#include "platform/text/utf.h"
#include "tests/platform/local_server/support/local_server_fixture.h"
#include "tests/platform/local_server/support/thing.h"
#include "tests/test_paths.h"

namespace qv::local_server::testing {
namespace {

using SurrogateTest = LocalServerTest;

TEST_F(SurrogateTest, HostsTheLibraryOfAClassThatAsksForIt) {
  const std::u16string appid = u"{5E7A0C11-0000-4000-8000-0000000000E1}";
  // Three values make the class hostable: its library, its AppID, and a DllSurrogate value under
  // that AppID's key.
  SetClassText(ClassKey(CLSID_HostedThing) + u"\\InprocServer32", text::Utf8ToUtf16(QV_TEST_HOSTED_LIBRARY));
  SetClassText(ClassKey(CLSID_HostedThing), appid, u"AppID");
  SetClassText(u"AppID\\" + appid, u"", u"DllSurrogate");
  const std::string log = FreshPath("surrogate.log");
  // Set before activation because the host inherits the environment when it starts, and cleared
  // afterwards so that later hosts do not write to this log.
  setenv("QV_TEST_SURROGATE_LOG", log.c_str(), 1);

  IThing* thing = nullptr;
  // Asking for a local server only keeps the library from being loaded into the test process,
  // although the class has an InprocServer32 key.
  ASSERT_EQ(CoCreateInstance(CLSID_HostedThing, nullptr, CLSCTX_LOCAL_SERVER, IThing::kIid,
                             reinterpret_cast<void**>(&thing)),
            S_OK);
  unsetenv("QV_TEST_SURROGATE_LOG");
  const std::vector<pid_t> started = LoggedPids(log, "start");
  ASSERT_EQ(started.size(), 1u);
  LONG pid = 0;
  thing->ServerPid(&pid);
  // The object reports the pid of the process it lives in, so equality with the logged pid shows
  // that the host made it.
  EXPECT_EQ(pid, started[0]);
  thing->Release();
  // The host notes its end only after its run returns, so the log is read once the process is
  // gone.
  ASSERT_TRUE(AwaitProcessEnd(started[0]));
  EXPECT_EQ(LoggedPids(log, "end"), started);
}

TEST_F(SurrogateTest, RefusesWhatItIsNotRegisteredToHost) {
  const CLSID plain = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000E2");
  const CLSID missing_library = qv::GuidFrom("5E7A0C11-0000-4000-8000-0000000000E3");
  const std::u16string appid = u"{5E7A0C11-0000-4000-8000-0000000000E4}";
  // This class has a library but no AppID, while the other has the full surrogate registration and
  // a path that does not exist. Each is therefore refused at a different step, with 3 and 4.
  SetClassText(ClassKey(plain) + u"\\InprocServer32", text::Utf8ToUtf16(QV_TEST_HOSTED_LIBRARY));
  SetClassText(ClassKey(missing_library) + u"\\InprocServer32", u"/nonexistent/libthing.so");
  SetClassText(ClassKey(missing_library), appid, u"AppID");
  SetClassText(u"AppID\\" + appid, u"", u"DllSurrogate");

  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int expected;
  } cases[] = {
      {"no class named", {"host", "-Embedding"}, 2},
      {"a class that asks for no surrogate", {"host", "{5E7A0C11-0000-4000-8000-0000000000E2}", "-Embedding"}, 3},
      {"a library that does not load", {"host", "{5E7A0C11-0000-4000-8000-0000000000E3}", "-Embedding"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The host's run is called inside the test process, so its exit code comes back as a plain
    // return value.
    EXPECT_EQ(RunSurrogate(c.arguments, {.transport = &transport_}), c.expected);
  }
}

}  // namespace
}  // namespace qv::local_server::testing
