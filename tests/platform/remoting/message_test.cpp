// The message reader refuses what it cannot trust: headers of unknown type,
// with padding set or announcing too long a body, and bodies that end early
// or announce more than they hold.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/remoting/message.h"
#include "platform/remoting/value_codec.h"

namespace qv::remoting {
namespace {

// Values without interface pointers: those are refused here.
class NoInterfaces final : public InterfaceCodec {
 public:
  void WriteInterface(MessageWriter& out, IUnknown*, const IID&) override { out.U8(0), out.U64(0); }
  bool ReadInterface(MessageReader&, const IID&, IUnknown**) override { return false; }
};

std::array<std::uint8_t, kHeaderSize> Header(std::uint32_t length, std::uint8_t type, std::uint8_t pad = 0) {
  std::array<std::uint8_t, kHeaderSize> h{};
  std::memcpy(h.data(), &length, 4);
  h[4] = type;
  h[6] = pad;
  return h;
}

TEST(RemotingMessage, HeadersOutsideTheFormatAreRefused) {
  struct Case {
    const char* what;
    std::uint32_t length;
    std::uint8_t type;
    std::uint8_t pad;
    bool accepted;
  };
  const Case cases[] = {
      {"request", 10, 1, 0, true},
      {"release", 12, 3, 0, true},
      {"largest body", kMaxBody, 2, 0, true},
      {"type zero", 10, 0, 0, false},
      {"unknown type", 10, 4, 0, false},
      {"padding set", 10, 1, 1, false},
      {"body too long", kMaxBody + 1, 1, 0, false},
      {"length all ones", 0xFFFFFFFFu, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto h = Header(c.length, c.type, c.pad);
    const auto parsed = ParseHeader(std::span<const std::uint8_t, kHeaderSize>(h));
    EXPECT_EQ(parsed.has_value(), c.accepted);
    if (parsed) {
      EXPECT_EQ(parsed->length, c.length);
    }
  }
}

TEST(RemotingMessage, WriterAndReaderAgreeAndTheReaderStopsAtTheEnd) {
  MessageWriter w;
  w.U64(0x1122334455667788ull);
  w.Text(u"h\u00e9", 2);
  w.NullText();
  const auto bytes = w.Finish(MessageType::kReply, 9, 77);
  const auto header = ParseHeader(std::span<const std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->type, MessageType::kReply);
  EXPECT_EQ(header->call_id, 9u);
  EXPECT_EQ(header->chain, 77u);
  ASSERT_EQ(header->length, bytes.size() - kHeaderSize);

  MessageReader r(std::span<const std::uint8_t>(bytes).subspan(kHeaderSize));
  std::uint64_t v = 0;
  std::u16string text;
  bool is_null = true;
  EXPECT_TRUE(r.U64(&v) && r.Text(&text, &is_null));
  EXPECT_EQ(text, u"h\u00e9");
  EXPECT_FALSE(is_null);
  EXPECT_TRUE(r.Text(&text, &is_null));
  EXPECT_TRUE(is_null);
  EXPECT_TRUE(r.AtEnd());
  std::uint8_t more = 0;
  EXPECT_FALSE(r.U8(&more));
  EXPECT_FALSE(r.ok());  // and stays failed
}

TEST(RemotingMessage, ValuesThatCannotBeTrustedAreRefusedWithoutAllocatingForThem) {
  auto body = [](std::initializer_list<std::uint8_t> bytes) { return std::vector<std::uint8_t>(bytes); };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty body", body({})},
      {"unknown type", body({0x0E, 0x00})},                         // VT_DECIMAL
      {"by reference", body({0x03, 0x40, 1, 2, 3, 4})},            // VT_BYREF | VT_I4
      {"bare VT_VARIANT", body({0x0C, 0x00})},
      {"scalar cut short", body({0x05, 0x00, 1, 2, 3})},
      {"text longer than the body", body({0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0x00})},
      {"array of no dimensions", body({0x03, 0x20, 1, 0, 0})},
      {"array larger than the body", body({0x03, 0x20, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 1, 2, 3, 4})},
      {"dimensions whose product is larger than the body",
       body({0x11, 0x20, 1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 3, 4})},
      {"array of a type arrays cannot hold", body({0x01, 0x20, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"interface pointer", body({0x09, 0x00, 1, 5, 0, 0, 0, 0, 0, 0, 0})},
      {"bad presence byte", body({0x03, 0x20, 7})},
  };
  NoInterfaces itfs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageReader r(c.bytes);
    VARIANT v;
    EXPECT_FALSE(ReadValue(r, &v, itfs));
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_FALSE(r.ok());
  }
}

// Nested VARIANT arrays, each claiming as many elements as the bytes after
// its header could hold at one byte each, padded to `size` bytes.
std::vector<std::uint8_t> NestedClaims(std::size_t size) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i <= kMaxValueDepth; ++i) {
    const std::uint8_t level[] = {0x0C, 0x20, 1, 1, 0};
    bytes.insert(bytes.end(), std::begin(level), std::end(level));
    const std::uint32_t count = static_cast<std::uint32_t>(size - bytes.size() - 8);
    bytes.resize(bytes.size() + 8);
    std::memcpy(bytes.data() + bytes.size() - 8, &count, 4);
  }
  bytes.resize(size);
  return bytes;
}

// The peak resident memory of reading `body` in a child process, in bytes.
long PeakOfReading(const std::vector<std::uint8_t>& body) {
  int report[2];
  if (::pipe(report) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    auto status = [](const char* field) {
      std::ifstream in("/proc/self/status");
      std::string line;
      while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field)) * 1024L;
      return -1L;
    };
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from here
    const long before = status("VmRSS:");
    NoInterfaces itfs;
    MessageReader r(body);
    VARIANT v;
    if (ReadValue(r, &v, itfs)) VariantClear(&v);
    const long grown = status("VmHWM:") - before;
    (void)!::write(report[1], &grown, sizeof grown);
    ::_exit(0);
  }
  ::close(report[1]);
  long grown = -1;
  if (::read(report[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  return grown;
}

// What the values of one body take in memory is charged against one
// allowance for the whole body, arrays nested in arrays included: a dense
// value within it is read, claims beyond it are refused before anything is
// made for them, so that the largest body costs a small multiple of itself.
TEST(RemotingMessage, ValuesTakeAtMostASmallMultipleOfTheirBodyInMemory) {
  // The densest value there is: a VARIANT array of empty values.
  const std::uint32_t count = 100000;
  std::vector<std::uint8_t> dense{0x0C, 0x20, 1, 1, 0};
  dense.resize(dense.size() + 8);
  std::memcpy(dense.data() + 5, &count, 4);
  dense.resize(dense.size() + 2 * count);
  NoInterfaces itfs;
  {
    MessageReader r(dense);
    VARIANT v;
    ASSERT_TRUE(ReadValue(r, &v, itfs));
    EXPECT_TRUE(r.AtEnd());
    VariantClear(&v);
  }
  const std::vector<std::uint8_t> nested = NestedClaims(kMaxBody);
  {
    MessageReader r(nested);
    VARIANT v;
    EXPECT_FALSE(ReadValue(r, &v, itfs));
  }
  const long peak = PeakOfReading(nested);
  ASSERT_GE(peak, 0);
  EXPECT_LT(peak, 64L << 20);
}

TEST(RemotingMessage, NestingDeeperThanTheLimitIsRefused) {
  // An array of one VARIANT holding an array of one VARIANT ... too deep.
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i <= kMaxValueDepth + 1; ++i) {
    const std::uint8_t level[] = {0x0C, 0x20, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(level), std::end(level));
  }
  bytes.insert(bytes.end(), {0x00, 0x00});
  NoInterfaces itfs;
  MessageReader r(bytes);
  VARIANT v;
  EXPECT_FALSE(ReadValue(r, &v, itfs));
  EXPECT_EQ(v.vt, VT_EMPTY);
}

}  // namespace
}  // namespace qv::remoting
