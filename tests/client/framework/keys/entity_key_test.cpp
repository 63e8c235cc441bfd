// The keys of related items and the key an entity takes from its id (key
// texts themselves are read and written in the core, and tested there).
#include <gtest/gtest.h>

#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/framework/keys/entity_key_of_id.h"
#include "platform/automation/bstr.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::testing::NumberArg;
using qv::testing::TextArg;

// SetIdInText swaps the TYPE and ID of a key and leaves the rest as it was, including a trailing
// BASELINE or VERSION: BUG 17 in baseline 5 becomes TEST 4 in baseline 5. A bare "17" is no key,
// so there is nothing to carry over and the result is empty.
TEST(EntityKeys, KeysOfRelatedItems) {
  EXPECT_EQ(SetIdInText(CBstr(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~BASELINE:5"), CBstr(u"TEST"), 4).Str(),
            u"DOMAIN:QA~PROJECT:Lab~TYPE:TEST~ID:4~BASELINE:5");
  EXPECT_EQ(SetIdInText(CBstr(u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:17~VERSION:2"), CBstr(u"REQ"), 9).Str(),
            u"DOMAIN:QA~PROJECT:Lab~TYPE:REQ~ID:9~VERSION:2");
  EXPECT_TRUE(SetIdInText(CBstr(u"17"), CBstr(u"TEST"), 4).IsEmpty());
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
    // Owned by the row and cleared at the end of its turn, so the array and the loop reference
    // cannot be const.
    VARIANT id;
    const char16_t* key;  // null: no key
    VARTYPE idType;
    // Checked only when the id comes back as VT_I4; the text below it only for VT_BSTR.
    LONG number;
    const char16_t* text;
  } cases[] = {
      {"number", &numeric, NumberArg(5), u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:5", VT_I4, 5, nullptr},
      {"number text", &numeric, TextArg(u"12"), u"DOMAIN:QA~PROJECT:Lab~TYPE:BUG~ID:12", VT_I4, 12, nullptr},
      {"no identity", &numeric, NumberArg(-1), u"DOMAIN:$~PROJECT:$~TYPE:$~ID:-1", VT_I4, -1, nullptr},
      {"key text", &numeric, TextArg(u"DOMAIN:D2~PROJECT:P2~TYPE:BUG~ID:8~VERSION:2"),
       u"DOMAIN:D2~PROJECT:P2~TYPE:BUG~ID:8~VERSION:2", VT_I4, 8, nullptr},
      {"text key", &textual, TextArg(u"ABC"), nullptr, VT_BSTR, 0, u"ABC"},
      {"text key of a number", &textual, NumberArg(7), nullptr, VT_BSTR, 0, u"7"},
      {"text key from a key text", &textual, TextArg(u"DOMAIN:D2~PROJECT:P2~TYPE:X_TABLE~ID:8"),
       u"DOMAIN:D2~PROJECT:P2~TYPE:X_TABLE~ID:8", VT_BSTR, 0, u"8"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CExtensibleID> key;
    VARIANT id;
    VariantInit(&id);
    // A plain id takes the domain and project passed in, while a full key text keeps its own: D2
    // and P2 win over QA and Lab. The id comes back in the type's key type, so text "12" turns
    // into the number 12 for the numeric type and 7 into "7" for the textual one. The id -1 gives
    // a key whose other parts are all "$".
    ASSERT_EQ(MakeEntityKey(c.id, *c.type, CBstr(u"QA"), CBstr(u"Lab"), key, &id), S_OK);
    if (c.key) {
      ASSERT_NE(key, nullptr);
      EXPECT_EQ(key->ToString().Str(), c.key);
    } else {
      // A textual type gets a key only from a full key text; a missing key is still S_OK, so
      // callers must test the pointer.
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
  // Key and id both start filled, so the checks below show that a failure resets them and leaves
  // no stale value behind.
  std::unique_ptr<CExtensibleID> key = std::make_unique<CExtensibleID>(CBstr(u"D"), CBstr(u"P"), 1, CBstr(u"T"));
  VARIANT id = NumberArg(3);
  VARIANT name = TextArg(u"abc");
  EXPECT_TRUE(FAILED(MakeEntityKey(name, numeric, CBstr(u"QA"), CBstr(u"Lab"), key, &id)));
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(id.vt, VT_EMPTY);
  EXPECT_EQ(MakeEntityKey(name, numeric, CBstr(u"QA"), CBstr(u"Lab"), key, nullptr), E_POINTER);
  VariantClear(&name);
}

}  // namespace
