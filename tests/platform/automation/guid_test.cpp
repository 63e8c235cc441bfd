/*
 * Checks how GUIDs are read, written, compared and created. Text goes through both the qv helpers
 * and the platform functions, which must agree on what they accept. Created GUIDs are checked for
 * their version bits and for staying distinct across a fork and during thread exit.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <unordered_set>

#include <gtest/gtest.h>

#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/taskmem.h"
#include "platform/errors/errorinfo.h"

namespace {

// Being constexpr, the sample is parsed at compile time, so the assertions below fail the build if
// a field is split wrongly.
constexpr GUID kSample = qv::GuidFrom("5BC906B1-56F3-4DC0-A6BB-78440F908823");
static_assert(kSample.Data1 == 0x5BC906B1 && kSample.Data2 == 0x56F3 && kSample.Data3 == 0x4DC0);
// Data4 holds the last two groups byte by byte in text order, from A6 to 23.
static_assert(kSample.Data4[0] == 0xA6 && kSample.Data4[7] == 0x23);

TEST(GuidTest, TextFormsReadInAnyCaseAndWriteBracedUpperCase) {
  const char* accepted[] = {
      "{5BC906B1-56F3-4DC0-A6BB-78440F908823}",
      "{5bc906b1-56f3-4dc0-a6bb-78440f908823}",
      "5bc906b1-56F3-4dc0-A6bb-78440f908823",
  };
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    const auto g = qv::TryParseGuid(std::string_view(text));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(*g, kSample);
    EXPECT_EQ(qv::GuidToString(*g), "{5BC906B1-56F3-4DC0-A6BB-78440F908823}");
    EXPECT_EQ(qv::GuidToU16String(*g), u"{5BC906B1-56F3-4DC0-A6BB-78440F908823}");
  }
}

TEST(GuidTest, MalformedTextsAreRejected) {
  const char* rejected[] = {
      "",
      "{5BC906B1-56F3-4DC0-A6BB-78440F908823",    // no closing brace
      "5BC906B1-56F3-4DC0-A6BB-78440F908823}",    // no opening brace
      "(5BC906B1-56F3-4DC0-A6BB-78440F908823)",   // wrong brackets
      "{5BC906B1-56F3-4DC0-A6BB-78440F90882}",    // a digit short
      "{5BC906B1-56F3-4DC0-A6BB-78440F9088234}",  // a digit more
      "5BC906B156F3-4DC0-A6BB-78440F908823-",     // dash moved
      "5BC906B1-56F3-4DC0-A6BB-78440F90882G",     // not hexadecimal
      " 5BC906B1-56F3-4DC0-A6BB-78440F908823",    // blank in front
      "5BC906B1-56F3-4DC0-A6BB+78440F908823",     // wrong separator
      "{{5BC906B1-56F3-4DC0-A6BB-78440F9088}}",   // doubled braces
  };
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(qv::TryParseGuid(std::string_view(text)).has_value());
    // Widening one char at a time is enough because the texts are plain ASCII.
    const std::u16string wide(text, text + std::char_traits<char>::length(text));
    CLSID clsid = kSample;
    EXPECT_EQ(CLSIDFromString(wide.c_str(), &clsid), CO_E_CLASSSTRING);
    IID iid;
    // The same bad text gives a different error code here than from CLSIDFromString.
    EXPECT_EQ(IIDFromString(wide.c_str(), &iid), E_INVALIDARG);
  }
}

TEST(GuidTest, PlatformTextFunctions) {
  // Braced text takes 32 digits, 4 dashes and 2 braces, so 38 characters plus the NUL. The
  // returned count includes that NUL.
  OLECHAR buffer[39];
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, buffer, 38), 0) << "no room for the NUL";
  ASSERT_EQ(StringFromGUID2(IID_IDispatch, buffer, 39), 39);
  EXPECT_EQ(std::u16string(buffer), u"{00020400-0000-0000-C000-000000000046}");

  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(IID_IErrorInfo, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"{1CF2B120-547D-101B-8E65-08002B2BF9AE}");
  CLSID back;
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, IID_IErrorInfo);
  // StringFromCLSID allocates the text with the task allocator, and the caller has to free it
  // there.
  CoTaskMemFree(text);

  // A null text is not malformed: it succeeds and yields the null GUID.
  ASSERT_EQ(CLSIDFromString(nullptr, &back), S_OK);
  EXPECT_EQ(back, GUID_NULL);
}

TEST(GuidTest, CreatedGuidsAreRandomVersionFour) {
  std::set<GUID> seen;
  for (int i = 0; i < 64; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // The version is the top four bits of Data3.
    EXPECT_EQ(g.Data3 >> 12, 4);
    // The mask keeps the top two bits of the byte, which must be binary 10 for this GUID variant.
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 64u);
}

// GUIDs are cut from random bytes drawn ahead: a forked child must not
// hand out the GUIDs its parent hands out next.
TEST(GuidTest, AForkedChildCreatesOtherGuidsThanItsParent) {
  // Creating one GUID before the fork makes the parent draw its random bytes, so the child
  // inherits a copy of them.
  GUID first;
  ASSERT_EQ(CoCreateGuid(&first), S_OK);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports only through the pipe and its exit code. Leaving with _exit keeps it from
  // going on to run the remaining tests as a second process.
  if (child == 0) {
    GUID g{};
    const bool created = CoCreateGuid(&g) == S_OK;
    const bool written = created && ::write(pipe_ends[1], &g, sizeof g) == static_cast<ssize_t>(sizeof g);
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  GUID parents{};
  // This is the parent's next GUID after the fork, the one a child using the same inherited bytes
  // would repeat.
  ASSERT_EQ(CoCreateGuid(&parents), S_OK);
  GUID childs{};
  // The parent has closed its own write end, so if the child ends without writing, this read
  // returns 0 instead of blocking.
  const ssize_t got = ::read(pipe_ends[0], &childs, sizeof childs);
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof childs));
  EXPECT_NE(childs, parents);
  EXPECT_NE(childs, first);
}

// A thread's own objects may make GUIDs while the thread ends, after its
// block of random bytes is gone: those GUIDs are as random as any other.
struct GuidsAtThreadEnd {
  // Borrowed from the test, and must stay valid until the thread has ended.
  GUID* out;
  ~GuidsAtThreadEnd() {
    // A destructor cannot return a failure, so it leaves two null GUIDs, which the test's checks
    // then reject.
    if (CoCreateGuid(&out[0]) != S_OK || CoCreateGuid(&out[1]) != S_OK) out[0] = out[1] = GUID{};
  }
};

TEST(GuidTest, GuidsMadeWhileAThreadEndsDiffer) {
  GUID made[2] = {};
  std::thread([&made] {
    // Made before the thread's first GUID, so it goes after the thread's
    // random block.
    thread_local GuidsAtThreadEnd atEnd{nullptr};
    // The pointer must be set before the thread ends, since the destructor writes through it.
    atEnd.out = made;
    GUID first;
    ASSERT_EQ(CoCreateGuid(&first), S_OK);
  }).join();
  // join returns only after the thread's thread_local destructors have run, so both entries are
  // filled by now.
  EXPECT_NE(made[0], GUID{});
  EXPECT_NE(made[0], made[1]);
}

// Each GUID sets a single 1: a in the first field, b in the second, c in the last byte. Earlier
// fields weigh more, hence c < b < a.
TEST(GuidTest, OrderingAndHashingFollowTheFields) {
  const GUID a = qv::GuidFrom("00000001-0000-0000-0000-000000000000");
  const GUID b = qv::GuidFrom("00000000-0001-0000-0000-000000000000");
  const GUID c = qv::GuidFrom("00000000-0000-0000-0000-000000000001");
  EXPECT_LT(c, b);
  EXPECT_LT(b, a);
  EXPECT_LT(GUID_NULL, c);
  // The repeated a must hash and compare equal to the first, so four entries leave three.
  std::unordered_set<GUID> set{a, b, c, a};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(IidOf<IDispatch>(), IID_IDispatch);
  EXPECT_EQ(qv::GuidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
}

}  // namespace
