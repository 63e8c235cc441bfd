/*
 * Exercises the BSTR functions: allocation by character and by byte count, length queries,
 * reallocation and freeing. The cases centre on null sources, embedded NULs and the terminator.
 */
#include <cstring>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/automation/bstr.h"

namespace {

using namespace std::string_view_literals;

TEST(BstrTest, LengthCountsEmbeddedNulsAndTextIsTerminated) {
  // The sv suffix keeps both NULs, giving four characters and, at two bytes each, eight bytes.
  const std::u16string_view text = u"a\0b\0"sv;
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_EQ(SysStringByteLen(b), 8u);
  EXPECT_EQ(qv::BstrView(b), text);
  EXPECT_EQ(b[4], u'\0');
  // The prefix is the byte count, just before the first character.
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 8u);
  SysFreeString(b);
}

TEST(BstrTest, NullSourcesAndNullStrings) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_TRUE(qv::BstrView(nullptr).empty());
  SysFreeString(nullptr);

  // A null source with a length still allocates, and the characters read as zero.
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 3u);
  EXPECT_EQ(qv::BstrView(zeroed), u"\0\0\0"sv);
  SysFreeString(zeroed);

  // An empty string is a real allocation, distinct from a null one.
  BSTR empty = qv::AllocBstr(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], u'\0');
  SysFreeString(empty);
}

TEST(BstrTest, AllocStringStopsAtTheFirstNul) {
  BSTR b = SysAllocString(u"ab\0cd");
  EXPECT_EQ(qv::BstrView(b), u"ab");
  SysFreeString(b);
}

TEST(BstrTest, ByteLengthStrings) {
  BSTR odd = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  // Three bytes hold one whole character, as 3 / 2 rounds down to 1.
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(std::memcmp(odd, "abc\0", 4), 0);
  // Whole NUL character after the bytes even for an odd count.
  EXPECT_EQ(odd[2], u'\0');
  SysFreeString(odd);

  BSTR zeroed = SysAllocStringByteLen(nullptr, 4);
  EXPECT_EQ(qv::BstrView(zeroed), u"\0\0"sv);
  SysFreeString(zeroed);
}

TEST(BstrTest, ReallocationMayReadFromTheOldText) {
  BSTR b = SysAllocString(u"hello");
  // The source lies inside the string being replaced, so its text must be copied before the old
  // block goes.
  ASSERT_TRUE(SysReAllocString(&b, b + 2));
  EXPECT_EQ(qv::BstrView(b), u"llo");
  ASSERT_TRUE(SysReAllocStringLen(&b, b, 2));
  EXPECT_EQ(qv::BstrView(b), u"ll");
  ASSERT_TRUE(SysReAllocStringLen(&b, u"x\0y", 3));
  EXPECT_EQ(qv::BstrView(b), u"x\0y"sv);
  // A null source leaves the variable null, so nothing remains to free at the end.
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

}  // namespace
