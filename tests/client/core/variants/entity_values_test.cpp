// Entity objects and other values as ids and texts, and lists joined.
#include <gtest/gtest.h>

#include "client/core/values/variant_helpers.h"
#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"
#include "tests/client/support/fake_entity.h"

namespace {

using qv::testing::CFakeEntity;

// Only borrows the pointer and takes no reference. The result must not be cleared, and the object
// has to be kept alive by someone else, here by the CComPtr variables of the tests.
VARIANT Object(IDispatch* object) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  return v;
}

TEST(EntityValues, IdsAndTexts) {
  const CComPtr<IDispatch> entity = CFakeEntity::Make(42);
  VARIANT textId;
  VariantInit(&textId);
  textId.vt = VT_BSTR;
  textId.bstrVal = SysAllocString(u"K-1");
  const CComPtr<IDispatch> textKeyed = CFakeEntity::Make(textId);
  // This frees the string, so the entity must have its own copy of the ID by now; the K-1 row
  // reads it later.
  VariantClear(&textId);
  CComPtr<IList> notAnEntity;
  CVariantList::CreateList(&notAnEntity);
  BSTR twelve = SysAllocString(u"12");
  BSTR word = SysAllocString(u"abc");
  VARIANT entityValue = Object(entity.get());
  VARIANT byRef;
  VariantInit(&byRef);
  // Holds just the address of entityValue, which therefore has to stay unchanged until the loop
  // below is done.
  byRef.vt = VT_VARIANT | VT_BYREF;
  byRef.pvarVal = &entityValue;
  VARIANT v;
  VariantInit(&v);

  struct Case {
    VARIANT value;
    LONG id;
    const char16_t* text;
    const char* what;
  };
  // Where no 32-bit ID can be had the number is -1, yet the text may still be there: K-1 and abc
  // come back as texts.
  std::vector<Case> cases;
  cases.push_back({entityValue, 42, u"42", "an entity's ID"});
  cases.push_back({byRef, 42, u"42", "an entity by reference"});
  cases.push_back({Object(textKeyed.get()), -1, u"K-1", "an ID that is no 32-bit integer"});
  cases.push_back({Object(nullptr), -1, u"", "a null object"});
  cases.push_back({Object(static_cast<IDispatch*>(notAnEntity.get())), -1, u"", "an object that is no entity"});
  // v is reused from row to row, because push_back copies the whole case. The copies share the
  // string pointers, so the two strings may be freed only after the loop.
  v.vt = VT_I2, v.iVal = 7, cases.push_back({v, 7, u"7", "a 16-bit number"});
  v.vt = VT_BSTR, v.bstrVal = twelve, cases.push_back({v, 12, u"12", "a number as text"});
  v.vt = VT_BSTR, v.bstrVal = word, cases.push_back({v, -1, u"abc", "a text that is no number"});
  for (const Case& c : cases) {
    EXPECT_EQ(VariantToEntityId(c.value), c.id) << c.what;
    EXPECT_EQ(VariantToText(c.value), CBstr(c.text)) << c.what;
  }
  // Reset without clearing: v still points at the string that word owns, and clearing it here
  // would free that string twice.
  VariantInit(&v);
  EXPECT_EQ(VariantToText(v), CBstr());
  SysFreeString(twelve);
  SysFreeString(word);
}

TEST(EntityValues, JoinedLists) {
  CComPtr<IList> entities;
  CVariantList::CreateList(&entities);
  const CComPtr<IDispatch> first = CFakeEntity::Make(3);
  const CComPtr<IDispatch> second = CFakeEntity::Make(5);
  entities->Add(Object(first.get()));
  entities->Add(Object(second.get()));
  // Entities are joined by their IDs, with a semicolon unless the caller gives a separator.
  EXPECT_EQ(JoinListValues(entities.get()), CBstr(u"3;5"));
  EXPECT_EQ(JoinListValuesWith(entities.get(), CBstr(u", ")), CBstr(u"3, 5"));

  CComPtr<IList> mixed;
  CVariantList::CreateList(&mixed);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"a");
  mixed->Add(v);
  // The list has its own copy of the text, so the caller's string is freed here while "a" still
  // shows up in the joined result.
  VariantClear(&v);
  v.vt = VT_I4;
  v.lVal = 2;
  mixed->Add(v);
  // The third value is empty. It adds no text but keeps its place, hence the semicolon at the end
  // of "a;2;".
  VariantInit(&v);
  mixed->Add(v);
  EXPECT_EQ(JoinListValues(mixed.get()), CBstr(u"a;2;"));

  CComPtr<IList> empty;
  CVariantList::CreateList(&empty);
  EXPECT_EQ(JoinListValues(empty.get()), CBstr());
  EXPECT_EQ(JoinListValues(nullptr), CBstr());
  EXPECT_EQ(JoinListValues(first.get()), CBstr());  // an entity is no list
}

}  // namespace
