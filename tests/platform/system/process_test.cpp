/*
 * Checks what the process reports about itself: its id, its command line, the computer name and
 * the user name. The pure helpers for quoting and host names run against tables of cases, while
 * the calls that ask the system are compared with the matching qv::sys function or with getpid.
 * The buffer tests first offer too little room and then enough, since the size written back
 * differs between the calls.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/system/machine.h"
#include "platform/system/process.h"
#include "platform/text/utf.h"

namespace {

// The id is kept once asked for: a forked child must still get its own.
TEST(ProcessId, AForkedChildGetsItsOwn) {
  // Asking before the fork matters: the child then inherits an id that was already kept.
  ASSERT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit status and uses _exit, which skips the exit handlers and
  // stream flushing inherited from the test program.
  if (child == 0) ::_exit(GetCurrentProcessId() == static_cast<DWORD>(::getpid()) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

TEST(CommandLine, QuotesArgumentsSoTheyCanBeSplitAgain) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"C:\\dir\\file", "C:\\dir\\file"},         // backslashes alone stay
      {"say \"hi\"", "\"say \\\"hi\\\"\""},        // quotes escaped
      {"a\\\"b", "\"a\\\\\\\"b\""},                // backslash before a quote doubled
      {"dir with blank\\", "\"dir with blank\\\\\""},  // trailing backslash doubled before the closing quote
  };
  // Backslashes count only before a quote: a\"b has one, which is doubled, and the quote gets its
  // own, making three in front of the quote.
  for (const Case& c : cases) EXPECT_EQ(qv::sys::QuoteCommandLineArgument(c.argument), c.quoted) << c.argument;
  EXPECT_EQ(qv::sys::JoinCommandLine({"prog", "a b", "c"}), "prog \"a b\" c");
}

TEST(CommandLine, IsTheProcessArgumentsJoined) {
  const auto& args = qv::sys::CommandLineArguments();
  ASSERT_FALSE(args.empty());
  // Ties the test to the name of its executable; renaming that target breaks this line.
  EXPECT_NE(args[0].find("test_platform_system"), std::string::npos);
  EXPECT_EQ(std::string(GetCommandLineA()), qv::sys::JoinCommandLine(args));
  EXPECT_EQ(std::u16string(GetCommandLineW()), qv::text::Utf8ToUtf16(GetCommandLineA()));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

TEST(ComputerName, IsTheHostNameCutToAWorkstationName) {
  struct Case {
    const char* host;
    const char* expected;
  };
  // The name ends at the first dot, is upper-cased and keeps at most 15 characters, so
  // "averyveryverylonghostname" stops after "LO".
  const Case cases[] = {
      {"build-07", "BUILD-07"},
      {"myhost.example.com", "MYHOST"},
      {"averyveryverylonghostname", "AVERYVERYVERYLO"},
      {"exactly15chars0", "EXACTLY15CHARS0"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::sys::ComputerNameFromHostName(c.host), c.expected) << c.host;
}

TEST(ComputerName, BufferRules) {
  const std::string name = qv::sys::ComputerName();
  ASSERT_FALSE(name.empty());
  ASSERT_LE(name.size(), MAX_COMPUTERNAME_LENGTH);
  char16_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
  // Room for the NUL alone, which is too little for a non-empty name.
  DWORD size = 1;
  EXPECT_FALSE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(size, name.size() + 1);
  size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  // Success reports the length without the NUL, failure the room needed with it: for BUILD-07 that
  // is 8 against 9.
  EXPECT_EQ(size, name.size());
  EXPECT_EQ(qv::text::Utf16ToUtf8(buffer), name);
}

TEST(UserName, BufferSizeCountsTheNul) {
  const std::string name = qv::sys::UserName();
  ASSERT_FALSE(name.empty());
  char buffer[256];
  DWORD size = 1;
  EXPECT_FALSE(GetUserNameA(buffer, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, name.size() + 1);
  size = sizeof buffer;
  ASSERT_TRUE(GetUserNameA(buffer, &size));
  // Unlike the computer name, the NUL is counted on success too, so a five-letter name gives 6
  // both times.
  EXPECT_EQ(size, name.size() + 1);
  EXPECT_EQ(std::string(buffer), name);
}

}  // namespace
