/*
 * Checks entity keys and their text form, in which named parts such as TYPE:BUG are joined by ~.
 * CExtensibleID::Parse picks the class for a text, plain, versioned or baselined, and ToString
 * writes the parts back in a fixed order. The main table runs each accepted text through both, so
 * a text in another form is compared with the one the key writes. The remaining tests read single
 * parts and copy keys through CExtensibleIDPtr, which must keep the class.
 */
#include "client/core/entities/entity_key.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(EntityKey, TextForms) {
  EXPECT_EQ(CExtensibleID(CBstr(u"D"), CBstr(u"P"), 5, CBstr(u"T")).ToString().View(),
            u"DOMAIN:D~PROJECT:P~TYPE:T~ID:5");
  EXPECT_EQ(CVersionedID(CBstr(u"D"), CBstr(u"P"), 5, CBstr(u"T"), 2).ToString().View(),
            u"DOMAIN:D~PROJECT:P~TYPE:T~ID:5~VERSION:2");
  EXPECT_EQ(CBaselinedID(CBstr(u"D"), CBstr(u"P"), -1, CBstr(u"T"), 9).ToString().View(),
            u"DOMAIN:D~PROJECT:P~TYPE:T~ID:-1~BASELINE:9");
}

// Cuts each UTF-16 unit down to a char, which is enough for the ASCII texts of the table.
std::string Narrow(std::u16string_view text) { return {text.begin(), text.end()}; }

// kNone marks a text that Parse refuses; the others stand for the class it must return.
enum class Kind { kNone, kPlain, kVersioned, kBaselined };

TEST(EntityKey, ParseChoosesTheKind) {
  struct Case {
    const char16_t* text;
    Kind kind;
    // The number must fit 32 bits. 4294967313 is 2^32 + 17, so cutting it down unchecked would
    // turn it into the valid id 17.
    LONG id;
    // When a text has both parts, the baseline wins and the version is missing from the text
    // written back. An empty VERSION part counts as none, which leaves a plain key. For plain keys
    // this number is not compared.
    LONG number;  // version or baseline
    const char16_t* written;  // the key's text when it differs from the text read
  } cases[] = {
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17", Kind::kPlain, 17, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~VERSION:3", Kind::kVersioned, 17, 3, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~BASELINE:5", Kind::kBaselined, 17, 5, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~VERSION:3~BASELINE:5", Kind::kBaselined, 17, 5,
       u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~BASELINE:5"},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~VERSION:", Kind::kPlain, 17, 0, u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17"},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:-1", Kind::kPlain, -1, 0, nullptr},
      // The id is the number its part starts with.
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:12x", Kind::kPlain, 12, 0, u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:12"},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:x", Kind::kPlain, 0, 0, u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:0"},
      // Parts are found wherever they stand; other parts are passed over.
      {u"TYPE:BUG~ID:17~PROJECT:Lab~DOMAIN:QA", Kind::kPlain, 17, 0, u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17"},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~COLOR:red", Kind::kPlain, 17, 0, u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17"},
      // Not key texts.
      {u"DOMAIN:~PROJECT:Lab~TYPE:BUG~ID:17", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:~TYPE:BUG~ID:17", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:~ID:17", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~NO:17", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~ID:1", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:4294967313", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:99999999999", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~BASELINE:99999999999", Kind::kNone, 0, 0, nullptr},
      {u"DOMAIN:Q~ID:1~TYPE:B~P", Kind::kNone, 0, 0, nullptr},
      {u"17", Kind::kNone, 0, 0, nullptr},
      {u"", Kind::kNone, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    const auto key = CExtensibleID::Parse(CBstr(c.text));
    if (c.kind == Kind::kNone) {
      EXPECT_EQ(key, nullptr);
      // The row with ID:-1 gives -1 as well, so this answer alone does not show that a text is no
      // key; a null result from Parse does.
      EXPECT_EQ(CExtensibleID::GetIdFromText(CBstr(c.text)), -1);
      continue;
    }
    // The key is used through the pointer below, so a null one must end the test here.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetId(), c.id);
    EXPECT_EQ(key->GetDomain().View(), u"QA");
    EXPECT_EQ(key->GetType().View(), u"BUG");
    EXPECT_EQ(CExtensibleID::GetIdFromText(CBstr(c.text)), c.id);
    EXPECT_EQ(key->ToString().Str(), c.written ? c.written : c.text);
    // The casts show which class was really created. Both are checked for each accepted row, so a
    // versioned key must not pass as a baselined one, nor a plain key as either.
    const auto* versioned = dynamic_cast<const CVersionedID*>(key.get());
    const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get());
    EXPECT_EQ(versioned != nullptr, c.kind == Kind::kVersioned);
    EXPECT_EQ(baselined != nullptr, c.kind == Kind::kBaselined);
    if (versioned) {
      EXPECT_EQ(versioned->GetVersion(), c.number);
    }
    if (baselined) {
      EXPECT_EQ(baselined->GetBaselineId(), c.number);
    }
  }
}

TEST(EntityKey, TheParts) {
  CBstr domain, project, type;
  LONG id = 0;
  ASSERT_TRUE(CExtensibleID::ParseExtensible(CBstr(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17"), domain, project, type, id));
  EXPECT_EQ(domain.Str(), u"QA");
  EXPECT_EQ(project.Str(), u"Lab");
  EXPECT_EQ(type.Str(), u"BUG");
  EXPECT_EQ(id, 17);

  const CBstr text(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~VERSION:3");
  // The name is passed with its colon. The value ends at the next ~ or at the end of the text, and
  // a part that is not there gives empty text.
  EXPECT_EQ(ExtractKeyPart(text, u"PROJECT:").Str(), u"Lab");
  EXPECT_EQ(ExtractKeyPart(text, u"VERSION:").Str(), u"3");
  EXPECT_EQ(ExtractKeyPart(text, u"BASELINE:").Str(), u"");
}

TEST(EntityKey, PointerCopiesKeepTheKind) {
  const CVersionedID source(CBstr(u"D"), CBstr(u"P"), 5, CBstr(u"T"), 2);
  // The pointer is built from a const object on the stack and must still reach a CVersionedID. A
  // copy made as a plain CExtensibleID would lose the version.
  const CExtensibleIDPtr ptr(source);
  ASSERT_TRUE(ptr);
  EXPECT_NE(dynamic_cast<CVersionedID*>(ptr.get()), nullptr);
  const CExtensibleIDPtr copy(ptr);
  // Copying the pointer makes a second key with the same text; the two do not share one object.
  EXPECT_NE(copy.get(), ptr.get());
  EXPECT_EQ(copy->ToString().View(), source.ToString().View());
}

}  // namespace
