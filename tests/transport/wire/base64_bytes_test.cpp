/*
 * Checks Base64 reading and writing against fixed texts and byte lists. kLines and Range(120) are
 * one pair used in both directions: decoding has to accept the text, also with its line breaks
 * changed, and encoding has to give exactly that text. The small helpers build the byte lists and
 * the altered texts.
 */
#include "transport/wire/base64_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "transport/wire/owned_variant.h"

namespace qv::transport {
namespace {

// 120 bytes 0..119 in lines of 76 characters, as the server sends them.
constexpr std::u16string_view kLines =
    u"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\n"
    u"OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\n"
    u"cnN0dXZ3";

std::vector<std::uint8_t> Range(int n) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

std::u16string Replace(std::u16string text, std::u16string_view from, std::u16string_view to) {
  // The search goes on behind the inserted text. With "\n" turned into "\r\n" at 76, the line feed
  // moves to 77 and the next search starts at 78; starting at 77 would find the same line feed
  // again without end.
  for (std::size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::uint8_t> Bytes(std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

TEST(Base64Bytes, DecodesTextsOfTheServerAndToleratesOtherLayouts) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", u"", {}},
      {"one byte, ==", u"QQ==", Bytes("A")},
      {"two bytes, =", u"QUI=", Bytes("AB")},
      {"three bytes, no padding", u"QUJD", Bytes("ABC")},
      {"76-character lines with LF", std::u16string(kLines), Range(120)},
      {"CR LF line breaks", Replace(std::u16string(kLines), u"\n", u"\r\n"), Range(120)},
      {"lines of other lengths", u"QUJD\nREVG\r\nR0g=", Bytes("ABCDEFGH")},
      {"trailing line break after padding", u"QUI=\n", Bytes("AB")},
      {"missing padding, two left", u"QUJDQQ", Bytes("ABCA")},
      {"missing padding, three left", u"QUJDQUI", Bytes("ABCAB")},
      // Texts too short to hold a group never read past their end.
      {"a single character", u"Q", {}},
      {"a single =", u"=", {}},
      {"==", u"==", {}},
      {"a line feed", u"\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeBase64Text(c.text), c.bytes);
  }
}

TEST(Base64Bytes, PaddingKindCountsDataBytesOfTheFinalGroup) {
  // Only the = signs at the end decide: two give 1, one gives 2, and none gives 0, whether the
  // last group is full, cut short (Q) or absent.
  const std::pair<std::u16string_view, int> cases[] = {
      {u"QQ==", 1}, {u"QUI=", 2}, {u"QUJD", 0}, {u"", 0}, {u"=", 2}, {u"Q", 0}, {u"==", 1},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(PaddingKind(text), kind) << std::string(text.begin(), text.end());
}

TEST(Base64Bytes, ByteArrayReplacesTheVariantWithAZeroBasedVector) {
  for (const auto& [text, expected] : {std::pair{std::u16string(kLines), Range(120)},
                                       std::pair{std::u16string(), std::vector<std::uint8_t>()}}) {
    OwnedVariant v = OwnedVariant::Text(u"previous value");  // released, not leaked
    Base64ToByteArray(text, v.Get());
    ASSERT_EQ(v.Type(), VT_ARRAY | VT_UI1);
    SAFEARRAY* array = v.Ref().parray;
    ASSERT_EQ(SafeArrayGetDim(array), 1u);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 0);
    // The upper bound is inclusive: 119 for 120 bytes, and -1 for the empty text, which still has
    // to give an array and not an empty VARIANT.
    EXPECT_EQ(upper, static_cast<LONG>(expected.size()) - 1);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + expected.size()), expected);
    SafeArrayUnaccessData(array);
  }
}

TEST(Base64Bytes, EncodingWritesTheServersLayout) {
  EXPECT_EQ(EncodeBase64Text(Range(120)), kLines);
  EXPECT_EQ(EncodeBase64Text(Bytes("A")), u"QQ==");
  EXPECT_EQ(EncodeBase64Text({}), u"");
  // Exactly one full line: no line feed after it.
  EXPECT_EQ(EncodeBase64Text(Range(57)).size(), 76u);
}

}  // namespace
}  // namespace qv::transport
