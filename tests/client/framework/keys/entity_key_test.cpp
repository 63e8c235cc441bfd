// Entity keys: reading key texts, the keys of related items and the key an
// entity takes from its id.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/core/entities/entity_key.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "platform/automation/bstr.h"

namespace {

std::string Narrow(std::u16string_view text) { return {text.begin(), text.end()}; }

enum class Kind { kNone, kPlain, kVersioned, kBaselined };

TEST(EntityKeys, ReadingKeyTexts) {
  struct Case {
    const char16_t* text;
    Kind kind;
    LONG id;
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
      {u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:4294967313", Kind::kNone, 0, 0, nullptr},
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
      EXPECT_EQ(CExtensibleID::GetIdFromText(CBstr(c.text)), -1);
      continue;
    }
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetId(), c.id);
    EXPECT_EQ(CExtensibleID::GetIdFromText(CBstr(c.text)), c.id);
    EXPECT_EQ(key->ToString().Str(), c.written ? c.written : c.text);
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

TEST(EntityKeys, TheParts) {
  CBstr domain, project, type;
  LONG id = 0;
  ASSERT_TRUE(CExtensibleID::ParseExtensible(CBstr(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17"), domain, project, type, id));
  EXPECT_EQ(domain.Str(), u"QA");
  EXPECT_EQ(project.Str(), u"Lab");
  EXPECT_EQ(type.Str(), u"BUG");
  EXPECT_EQ(id, 17);

  const CBstr text(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~VERSION:3");
  EXPECT_EQ(ExtractKeyPart(text, u"PROJECT:").Str(), u"Lab");
  EXPECT_EQ(ExtractKeyPart(text, u"VERSION:").Str(), u"3");
  EXPECT_EQ(ExtractKeyPart(text, u"BASELINE:").Str(), u"");
}

TEST(EntityKeys, KeysOfRelatedItems) {
  EXPECT_EQ(SetIdInText(CBstr(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~BASELINE:5"), CBstr(u"TEST"), 4).Str(),
            u"DOMAIN:QA~PROJECT:Lab~TYPE:TEST~ID:4~BASELINE:5");
  EXPECT_EQ(SetIdInText(CBstr(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~VERSION:2"), CBstr(u"REQ"), 9).Str(),
            u"DOMAIN:QA~PROJECT:Lab~TYPE:REQ~ID:9~VERSION:2");
  EXPECT_TRUE(SetIdInText(CBstr(u"17"), CBstr(u"TEST"), 4).IsEmpty());
}

VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT Text(const char16_t* value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(value);
  return v;
}

TEST(EntityKeys, TheKeyAnEntityTakesFromItsId) {
  EntityTypeInfo numeric;
  numeric.tableName = u"BUG";
  numeric.keyType = VT_I4;
  EntityTypeInfo textual;
  textual.tableName = u"X_TABLE";
  textual.keyType = VT_BSTR;
  struct Case {
    const char* name;
    const EntityTypeInfo* type;
    VARIANT id;
    const char16_t* key;  // null: no key
    VARTYPE idType;
    LONG number;
    const char16_t* text;
  } cases[] = {
      {"number", &numeric, Number(5), u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:5", VT_I4, 5, nullptr},
      {"number text", &numeric, Text(u"12"), u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:12", VT_I4, 12, nullptr},
      {"no identity", &numeric, Number(-1), u"DOMAIN:$~PROJECT:$~TYPE:$~ID:-1", VT_I4, -1, nullptr},
      {"key text", &numeric, Text(u"DOMAIN:D2~PROJECT:P2~TYPE:BUG~ID:8~VERSION:2"),
       u"DOMAIN:D2~PROJECT:P2~TYPE:BUG~ID:8~VERSION:2", VT_I4, 8, nullptr},
      {"text key", &textual, Text(u"ABC"), nullptr, VT_BSTR, 0, u"ABC"},
      {"text key of a number", &textual, Number(7), nullptr, VT_BSTR, 0, u"7"},
      {"text key from a key text", &textual, Text(u"DOMAIN:D2~PROJECT:P2~TYPE:X_TABLE~ID:8"),
       u"DOMAIN:D2~PROJECT:P2~TYPE:X_TABLE~ID:8", VT_BSTR, 0, u"8"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CExtensibleID> key;
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(MakeEntityKey(c.id, *c.type, CBstr(u"QA"), CBstr(u"Lab"), key, &id), S_OK);
    if (c.key) {
      ASSERT_NE(key, nullptr);
      EXPECT_EQ(key->ToString().Str(), c.key);
    } else {
      EXPECT_EQ(key, nullptr);
    }
    ASSERT_EQ(id.vt, c.idType);
    if (id.vt == VT_I4) {
      EXPECT_EQ(id.lVal, c.number);
    }
    if (id.vt == VT_BSTR) {
      EXPECT_EQ(CBstr(id).Str(), c.text);
    }
    VariantClear(&id);
    VariantClear(&c.id);
  }
}

TEST(EntityKeys, AnIdThatIsNoNumberGivesNoKey) {
  EntityTypeInfo numeric;
  numeric.tableName = u"BUG";
  std::unique_ptr<CExtensibleID> key = std::make_unique<CExtensibleID>(CBstr(u"D"), CBstr(u"P"), 1, CBstr(u"T"));
  VARIANT id = Number(3);
  VARIANT name = Text(u"abc");
  EXPECT_TRUE(FAILED(MakeEntityKey(name, numeric, CBstr(u"QA"), CBstr(u"Lab"), key, &id)));
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(id.vt, VT_EMPTY);
  EXPECT_EQ(MakeEntityKey(name, numeric, CBstr(u"QA"), CBstr(u"Lab"), key, nullptr), E_POINTER);
  VariantClear(&name);
}

}  // namespace
