#include "transport/wire/answer_decoding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf.h"

namespace qv::transport {
namespace {

// The decoder copies ASCII 32 and eight bytes at a time and decodes the
// rest one sequence at a time: every sample below is put at each place
// relative to those steps, between runs of ASCII, and the result must be
// the one the character-at-a-time conversion gives, well-formedness
// included, and whether the text holds a 0 character (the record reader
// trusts that and does not look for one).
TEST(AnswerDecoding, DecodesAsTheCharacterConversionAtEveryPlace) {
  struct Sample {
    const char* name;
    std::string bytes;
  };
  const Sample samples[] = {
      {"nothing", ""},
      {"two-byte", "\xC3\xA9"},
      {"three-byte", "\xE2\x82\xAC"},
      {"four-byte (a surrogate pair)", "\xF0\x9F\x98\x80"},
      {"mixed run", "\xC3\xA9z\xE2\x82\xAC\xF0\x9F\x98\x80q\xD0\x96"},
      {"lone continuation byte", "\x80"},
      {"byte that never starts a sequence", "\xFF"},
      {"overlong two-byte", "\xC0\x80"},
      {"overlong three-byte", "\xE0\x80\x80"},
      {"encoded surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead beyond F4", "\xF5\x80\x80\x80"},
      {"sequence cut by ASCII", "\xE2\x82z"},
      {"sequence cut by another lead", "\xE2\xC3\xA9"},
      {"NUL character", std::string("a\0b", 3)},
  };
  for (const Sample& sample : samples) {
    for (std::size_t before = 0; before <= 33; ++before) {
      for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{17},
                                std::size_t{31}, std::size_t{32}, std::size_t{40}}) {
        const std::string text = std::string(before, 'a') + sample.bytes + std::string(after, 'b');
        SCOPED_TRACE(std::string(sample.name) + ", " + std::to_string(before) + " bytes before, " +
                     std::to_string(after) + " after");
        const DecodedAnswer decoded = DecodeAnswer(text);
        EXPECT_EQ(decoded.text, text::Utf8ToUtf16(text));
        EXPECT_EQ(decoded.wellFormed, text::IsValidUtf8(text));
        EXPECT_EQ(decoded.holdsZero, decoded.text.find(u'\0') != std::u16string::npos);
      }
    }
  }
  // A sequence cut by the end of the answer, at each of its bytes.
  const std::string whole = "abcdefg\xF0\x9F\x98\x80";
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const std::string text = whole.substr(0, size);
    SCOPED_TRACE(size);
    const DecodedAnswer decoded = DecodeAnswer(text);
    EXPECT_EQ(decoded.text, text::Utf8ToUtf16(text));
    EXPECT_EQ(decoded.wellFormed, text::IsValidUtf8(text));
  }
}

TEST(AnswerDecoding, LargeAnswersComeOutWhole) {
  // Large enough for the buffer advised to huge pages; the non-ASCII
  // characters spread so that both paths run throughout.
  std::string text;
  for (int i = 0; text.size() < (std::size_t{40} << 20); ++i) {
    text += "record " + std::to_string(i) + " value\xC3\xA9\xE2\x82\xAC ";
  }
  const std::u16string expected = text::Utf8ToUtf16(text);
  const DecodedAnswer decoded = DecodeAnswer(text);
  EXPECT_TRUE(decoded.wellFormed);
  EXPECT_TRUE(decoded.text == expected);
  // In pieces, as the transfer hands them over: its pages are made present
  // ahead of the text as it grows, across the pieces' cuts.
  AnswerDecoder pieces(text.size());
  for (std::size_t at = 0; at < text.size(); at += 65537) pieces.Append(std::string_view(text).substr(at, 65537));
  const DecodedAnswer fromPieces = pieces.Finish();
  EXPECT_TRUE(fromPieces.wellFormed);
  EXPECT_TRUE(fromPieces.text == expected);
}

}  // namespace
}  // namespace qv::transport
