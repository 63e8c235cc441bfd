#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "shared/frec/file_rec.h"
#include "shared/frec/file_stream.h"
#include "shared/text/exception.h"

namespace qv::shared {
namespace {

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(FileStream, ClosedOrWrongModeRaisesItsMessage) {
  TQvFileStream closed;
  char memory[8] = {};
  TQvFileStream buffer;
  buffer.OpenBuffer(memory, sizeof memory);
  TQvFileStreamW closed_wide;
  EXPECT_EQ(MessageOf([&] { closed.GetString(); }),
            "Error using QvStream: Trying to read string buffer, but it is not used here.");
  EXPECT_EQ(MessageOf([&] { buffer.GetString(); }),
            "Error using QvStream: Trying to read string buffer, but it is not used here.");
  EXPECT_EQ(MessageOf([&] { closed.WriteString("x"); }), "Cannot write string - no file is opened");
  EXPECT_EQ(MessageOf([&] { closed.ReadChar(); }), "Cannot read block - no file is open");
  EXPECT_EQ(MessageOf([&] { closed.Eof(); }), "Cannot determine end of file - no file is open");
  EXPECT_EQ(MessageOf([&] { closed_wide.ReadChar(); }), "Cannot read block - no file is open");
}

TEST(FileStream, StringModeReadsFromStartAndWritesAtEnd) {
  TQvFileStream s;
  s.OpenString("ab");
  s.WriteString("c");
  EXPECT_EQ(s.GetString(), "abc");
  EXPECT_EQ(s.ReadChar(), 'a');
  EXPECT_EQ(s.ReadChar(), 'b');
  s.UnreadChar('b');
  s.UnreadChar('a');
  EXPECT_EQ(s.ReadChar(), 'a');
  EXPECT_EQ(s.ReadChar(), 'b');
  EXPECT_EQ(s.ReadChar(), 'c');
  EXPECT_TRUE(s.Eof());
  EXPECT_EQ(s.ReadChar(), '\0');
  s.Close();
  EXPECT_FALSE(s.IsOpen());
}

TEST(FileStream, GivesBackMoreThanOneBlockOfCharacters) {
  // The original kept push-back inside one 512-character block; here any
  // run of characters read can be given back.
  const std::string text(1500, 'k');
  TQvFileStream s;
  s.OpenString(text);
  for (int i = 0; i < 1200; ++i) s.ReadChar();
  for (int i = 0; i < 1200; ++i) s.UnreadChar('k');
  int count = 0;
  while (s.ReadChar() != '\0') ++count;
  EXPECT_EQ(count, 1500);
}

TEST(FileStream, BufferModeStopsAtZeroAndWritesTerminated) {
  char memory[16] = "ab\0cd";
  TQvFileStream s;
  s.OpenBuffer(memory, sizeof memory);
  EXPECT_EQ(s.ReadChar(), 'a');
  EXPECT_FALSE(s.Eof());
  EXPECT_EQ(s.ReadChar(), 'b');
  EXPECT_TRUE(s.Eof());
  s.WriteString("XYZ");
  EXPECT_STREQ(memory, "abXYZ");
  // The text and its terminator must fit: 5 used, 16 in all.
  EXPECT_EQ(MessageOf([&] { s.WriteString(std::string(11, 'q')); }), "Cannot write string - memory buffer too small");
  s.WriteString(std::string(10, 'q'));
  EXPECT_EQ(memory[15], '\0');
  EXPECT_EQ(std::string(memory), "abXYZ" + std::string(10, 'q'));
}

TEST(FileStream, WideBufferSizeIsInBytes) {
  char16_t memory[4] = {u'{', u'}', u'x', u'y'};
  TQvFileRecW rec(true);
  // Three bytes hold one whole unit only.
  rec.OpenBuffer(memory, 3);
  try {
    rec.ReadRecord();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Syntax error in line #1: Empty attribute");
  }
  rec.OpenBuffer(memory, 4);
  EXPECT_TRUE(rec.ReadRecord());
}

TEST(FileStream, RecordReaderReadsACallerBuffer) {
  char memory[] = "{a: 1}\0{b: 2}";
  TQvFileRec rec(true);
  rec.OpenBuffer(memory, sizeof memory);
  ASSERT_TRUE(rec.ReadRecord());
  EXPECT_EQ(rec.GetAttr("a"), "1");
  EXPECT_FALSE(rec.ReadRecord());
  // What lies behind the terminator is not input, however often one asks.
  EXPECT_FALSE(rec.ReadRecord());
  EXPECT_EQ(rec.AttrCount(), 0);
}

// A 0 character is the end of input for good, in both modes: reading stays
// there, and a write into a caller's buffer continues the text at its
// terminator instead of landing behind it, where no reader would find it.
TEST(FileStream, AZeroCharacterEndsTheInputForGood) {
  char memory[16] = "ab\0cd";
  TQvFileStream buffer;
  buffer.OpenBuffer(memory, sizeof memory);
  TQvFileStream string;
  string.OpenString(std::string_view("ab\0cd", 5));
  for (TQvFileStream* s : {&buffer, &string}) {
    EXPECT_EQ(s->ReadChar(), 'a');
    EXPECT_EQ(s->ReadChar(), 'b');
    EXPECT_TRUE(s->Eof());
    EXPECT_EQ(s->ReadChar(), '\0');
    EXPECT_EQ(s->ReadChar(), '\0');
    s->UnreadChar('\0');
    EXPECT_EQ(s->ReadChar(), '\0');
  }
  buffer.WriteString("XY");
  EXPECT_STREQ(memory, "abXY");
}

// Reading back what was just written, through the same object, is a natural
// use of the string mode; the text must be taken before the old one goes.
template <typename Ch>
class ReopenOwnText : public ::testing::Test {};
using CharTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(ReopenOwnText, CharTypes);

TYPED_TEST(ReopenOwnText, ReadsBackWhatItWrote) {
  using String = std::basic_string<TypeParam>;
  const String name(1, TypeParam('a'));
  const String value(40, TypeParam('v'));
  TQvFileRecT<TypeParam> rec(true);
  rec.OpenString({});
  rec.AddAttr(name, value);
  rec.WriteRecord();
  rec.OpenString(rec.GetString());
  ASSERT_TRUE(rec.ReadRecord());
  EXPECT_TRUE(rec.GetAttr(name) == value);
  EXPECT_FALSE(rec.ReadRecord());
}

}  // namespace
}  // namespace qv::shared
