/*
 * Checks the text form of a hive by building a key tree in memory, turning it into text with
 * SerializeHive and reading that back with ParseHive into an empty tree. The round-trip tests
 * compare names, types and bytes on both sides, so they hold whatever the text looks like; a
 * separate test pins the exact text. The remaining tests feed ParseHive hand-written text: one
 * that must be accepted in spite of its loose layout and a table that must be refused.
 */
#include "platform/registry/hive_text.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"

namespace qv::registry {
namespace {

// Puts the low byte of each unit first, so u"A" becomes 41 00. No NUL is added: a caller that
// wants one has to include it in the view.
std::vector<BYTE> Utf16Bytes(std::u16string_view s) {
  std::vector<BYTE> out;
  for (char16_t c : s) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}

// The data is raw bytes so that a case can hold a length its type does not allow, such as three
// bytes under REG_SZ.
struct RoundTripCase {
  const char* label;
  std::u16string valueName;
  DWORD type;
  std::vector<BYTE> data;
};

// Every value must come back with the same name, type and bytes, whether it
// has a readable text form or falls back to hex.
TEST(HiveText, ValuesSurviveTheTextForm) {
  using namespace std::string_literals;
  // The s suffix keeps the \0 units, at which a plain literal would end when converted to a view.
  // Some multi cases differ only in their NULs: one unit is an empty list, two are a list holding
  // one empty string, and the text must keep them apart.
  const RoundTripCase cases[] = {
      {"string", u"Name", REG_SZ, Utf16Bytes(u"proxy.example\0"s)},
      {"default value", u"", REG_SZ, Utf16Bytes(u"default\0"s)},
      {"escapes", u"q\"uo\\te", REG_SZ, Utf16Bytes(u"line1\nline2\r\t\"\\\x01\x7f\0"s)},
      {"non-ASCII and pairs", u"\u00e9t\u00e9", REG_SZ, Utf16Bytes(u"\u4e2d\U0001F600\0"s)},
      {"lone surrogate", u"s\xD800", REG_SZ, Utf16Bytes(u"a\xDC00z\0"s)},
      {"string without NUL", u"raw", REG_SZ, Utf16Bytes(u"abc"s)},
      {"string with inner NUL", u"inner", REG_SZ, Utf16Bytes(u"a\0b\0"s)},
      {"empty string data", u"empty", REG_SZ, {}},
      {"odd byte count", u"odd", REG_SZ, {0x41, 0x00, 0x42}},
      {"expand", u"Path", REG_EXPAND_SZ, Utf16Bytes(u"%TEMP%\\logs\0"s)},
      {"multi", u"List", REG_MULTI_SZ, Utf16Bytes(u"one\0two\0\0"s)},
      {"multi empty list", u"None", REG_MULTI_SZ, Utf16Bytes(u"\0"s)},
      {"multi one empty string", u"OneEmpty", REG_MULTI_SZ, Utf16Bytes(u"\0\0"s)},
      {"multi with empty inside", u"Gap", REG_MULTI_SZ, Utf16Bytes(u"a\0\0b\0\0"s)},
      {"multi unterminated", u"Bad", REG_MULTI_SZ, Utf16Bytes(u"a\0b"s)},
      {"dword", u"Count", REG_DWORD, {0x0a, 0x00, 0x00, 0x80}},
      {"dword of 3 bytes", u"Short", REG_DWORD, {1, 2, 3}},
      {"qword", u"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0xff}},
      {"binary", u"Blob", REG_BINARY, {0x00, 0x01, 0xff}},
      {"empty binary", u"Nothing", REG_BINARY, {}},
      {"none", u"N", REG_NONE, {}},
      {"unknown type", u"T", 0x1234, {0xde, 0xad}},
  };
  for (const auto& c : cases) {
    Key root;
    Key& key = CreateKey(root, {u"Software", u"Test"});
    key.SetValue(c.valueName, c.type, c.data);
    // The generation 7 has to come back through gen, which starts at 0.
    std::string text = SerializeHive(root, 7);
    Key back;
    std::uint64_t gen = 0;
    ASSERT_TRUE(ParseHive(text, &back, &gen)) << c.label << "\n" << text;
    EXPECT_EQ(gen, 7u);
    const Key* k = FindKey(back, {u"Software", u"Test"});
    ASSERT_NE(k, nullptr) << c.label;
    ASSERT_EQ(k->values().size(), 1u) << c.label;
    const Value& v = k->values()[0];
    EXPECT_EQ(v.name, c.valueName) << c.label;
    EXPECT_EQ(v.type, c.type) << c.label;
    EXPECT_EQ(v.data, c.data) << c.label << "\n" << text;
  }
}

TEST(HiveText, KeyNamesKeepCaseAndOddCharacters) {
  Key root;
  // A percent sign starts an escape in a section line, so a literal one must survive being escaped
  // itself, and the bracket inside a name must not end the section early.
  CreateKey(root, {u"Soft%ware", u"Tab\there", u"Bracket]", u"\u00c9t\u00e9"});
  CreateKey(root, {u"Empty"});
  root.SetValue(u"", REG_SZ, Utf16Bytes(std::u16string(u"root\0", 5)));
  Key back;
  std::uint64_t gen;
  std::string text = SerializeHive(root, 1);
  ASSERT_TRUE(ParseHive(text, &back, &gen)) << text;
  // These parts differ in case from the stored names, é against É included, yet the lookup
  // succeeds and name() still gives the stored spelling.
  const Key* deep = FindKey(back, {u"soft%WARE", u"tab\tHERE", u"bracket]", u"\u00e9T\u00c9"});
  ASSERT_NE(deep, nullptr) << text;
  EXPECT_EQ(deep->name(), u"\u00c9t\u00e9");
  EXPECT_NE(back.FindSubkey(u"Empty"), nullptr) << "keys without values persist";
  EXPECT_NE(back.FindValue(u""), nullptr) << "values of the hive root persist";
}

TEST(HiveText, ReadableFormIsWhatTheHeaderDocuments) {
  Key root;
  Key& key = CreateKey(root, {u"Software", u"Quorvane"});
  key.SetValue(u"Count", REG_DWORD, {0x0a, 0, 0, 0});
  key.SetValue(u"Name", REG_SZ, Utf16Bytes(std::u16string(u"x\0", 2)));
  std::string text = SerializeHive(root, 3);
  // Bytes 0a 00 00 00 are read low byte first and printed as 0000000a. The root has a section of
  // its own, [], and so does Software, although it holds no values.
  EXPECT_EQ(text,
            "QuorvaneRegistry format=1 generation=3\n"
            "\n[]\n"
            "\n[Software]\n"
            "\n[Software\\Quorvane]\n"
            "\"Count\"=dword:0000000a\n"
            "\"Name\"=\"x\"\n");
}

TEST(HiveText, HandEditsWithCommentsBlanksAndCrLfAreAccepted) {
  const char* text =
      "QuorvaneRegistry format=1 generation=12\r\n"
      "; edited by hand\r\n"
      "\r\n"
      "[Software\\A]\r\n"
      "  ; indented comment\r\n"
      "\"V\"=dword:00000001   \r\n"
      "\"M\"=multi: \"a\" , \"b\"\r\n";
  Key root;
  std::uint64_t gen;
  ASSERT_TRUE(ParseHive(text, &root, &gen));
  EXPECT_EQ(gen, 12u);
  const Key* a = FindKey(root, {u"Software", u"A"});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->FindValue(u"v"), nullptr);
  // The spaces around the comma are dropped, and each string gets its NUL plus one for the list:
  // a, NUL, b, NUL, NUL.
  EXPECT_EQ(a->FindValue(u"m")->data, Utf16Bytes(std::u16string(u"a\0b\0\0", 5)));
}

TEST(HiveText, MalformedTextIsRejected) {
  // A valid header goes before the body cases, so that only what follows it can cause the refusal.
  const char* header = "QuorvaneRegistry format=1 generation=1\n";
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"no header", "[Software]\n"},
      {"other format", "QuorvaneRegistry format=2 generation=1\n"},
      {"generation not a number", "QuorvaneRegistry format=1 generation=x\n"},
      {"value before any section", std::string(header) + "\"a\"=dword:00000001\n"},
      {"stray text", std::string(header) + "[A]\nhello\n"},
      {"unterminated quote", std::string(header) + "[A]\n\"a\"=\"abc\n"},
      {"unknown escape", std::string(header) + "[A]\n\"a\"=\"\\q\"\n"},
      {"short dword", std::string(header) + "[A]\n\"a\"=dword:1\n"},
      {"bad hex byte", std::string(header) + "[A]\n\"a\"=hex:0g\n"},
      {"trailing junk", std::string(header) + "[A]\n\"a\"=dword:00000001 x\n"},
      {"unknown data form", std::string(header) + "[A]\n\"a\"=word:1\n"},
      {"unclosed section", std::string(header) + "[A\n"},
      {"bad key escape", std::string(header) + "[A%zz]\n"},
      {"empty key name", std::string(header) + "[A\\\\B]\n"},
      {"truncated mid-line", std::string(header) + "[A]\n\"a\"=hex:01,"},
  };
  for (const auto& c : cases) {
    Key root;
    std::uint64_t gen;
    EXPECT_FALSE(ParseHive(c.text, &root, &gen)) << c.label;
  }
}

}  // namespace
}  // namespace qv::registry
