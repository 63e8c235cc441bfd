#include "client/core/entities/entity_key.h"

#include <gtest/gtest.h>

namespace {

TEST(EntityKey, TextForms) {
  EXPECT_EQ(CExtensibleID(CBstr(u"D"), CBstr(u"P"), 5, CBstr(u"T")).ToString().View(),
            u"DOMAIN:D~PROJECT:P~TYPE:T~ID:5");
  EXPECT_EQ(CVersionedID(CBstr(u"D"), CBstr(u"P"), 5, CBstr(u"T"), 2).ToString().View(),
            u"DOMAIN:D~PROJECT:P~TYPE:T~ID:5~VERSION:2");
  EXPECT_EQ(CBaselinedID(CBstr(u"D"), CBstr(u"P"), -1, CBstr(u"T"), 9).ToString().View(),
            u"DOMAIN:D~PROJECT:P~TYPE:T~ID:-1~BASELINE:9");
}

enum class Kind { kNone, kPlain, kVersioned, kBaselined };

TEST(EntityKey, ParseChoosesTheKind) {
  struct Case {
    const char16_t* text;
    Kind kind;
    LONG id;
    LONG number;  // version or baseline id
  } cases[] = {
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:17", Kind::kPlain, 17, 0},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:17~VERSION:3", Kind::kVersioned, 17, 3},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:17~BASELINE:4", Kind::kBaselined, 17, 4},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:17~VERSION:3~BASELINE:4", Kind::kBaselined, 17, 4},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:", Kind::kNone, 0, 0},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG", Kind::kNone, 0, 0},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:x", Kind::kPlain, 0, 0},
      {u"DOMAIN:D~PROJECT:P~ID:1", Kind::kNone, 0, 0},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:1~COLOR:2", Kind::kPlain, 1, 0},
      {u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:99999999999", Kind::kNone, 0, 0},
      {u"17", Kind::kNone, 0, 0},
      {u"", Kind::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    const auto key = CExtensibleID::Parse(CBstr(c.text));
    if (c.kind == Kind::kNone) {
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(CExtensibleID::GetIdFromText(CBstr(c.text)), -1);
      continue;
    }
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetId(), c.id);
    EXPECT_EQ(key->GetDomain().View(), u"D");
    EXPECT_EQ(key->GetType().View(), u"BUG");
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

TEST(EntityKey, PointerCopiesKeepTheKind) {
  const CVersionedID source(CBstr(u"D"), CBstr(u"P"), 5, CBstr(u"T"), 2);
  const CExtensibleIDPtr ptr(source);
  ASSERT_TRUE(ptr);
  EXPECT_NE(dynamic_cast<CVersionedID*>(ptr.get()), nullptr);
  const CExtensibleIDPtr copy(ptr);
  EXPECT_NE(copy.get(), ptr.get());
  EXPECT_EQ(copy->ToString().View(), source.ToString().View());
}

}  // namespace
