// What the children-lists building does without a server: the parents' ids
// as one condition, and the ids of a list's entities read into a map or
// joined into a text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/framework/children_lists/child_filters.h"
#include "client/framework/children_lists/list_item_helpers.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "tests/client/support/fake_entity.h"

namespace qv::testing {
namespace {

VARIANT Text(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  CBstr(text).CopyToVariant(&v);
  return v;
}

// A list of fake entities with the IDs given (numbers or texts), and
// anything else a test adds.
class EntityList {
 public:
  EntityList() { CVariantList::CreateList(&list_); }
  EntityList& Id(LONG id) { return Add(CFakeEntity::Make(id).get()); }
  EntityList& Id(const char16_t* id) {
    VARIANT v = Text(id);
    Add(CFakeEntity::Make(v).get());
    VariantClear(&v);
    return *this;
  }
  EntityList& Add(IDispatch* object) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = object;
    EXPECT_EQ(list_->Add(item), S_OK);
    return *this;
  }
  // A value that holds no object.
  EntityList& Number(LONG n) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_I4;
    item.lVal = n;
    EXPECT_EQ(list_->Add(item), S_OK);
    return *this;
  }
  IList* get() const { return list_.get(); }

 private:
  CComPtr<IList> list_;
};

TEST(ChildFilters, TheParentsIdsAreJoinedByOr) {
  CBstr text;
  EntityList three;
  three.Id(7).Id(12).Id(40);
  EXPECT_EQ(BuildIdOrFilter(three.get(), text), S_OK);
  EXPECT_EQ(text, u"7 Or 12 Or 40");

  // Ids a caller's objects answer as texts count when they are numbers.
  CBstr one;
  EntityList texts;
  texts.Id(u"12");
  EXPECT_EQ(BuildIdOrFilter(texts.get(), one), S_OK);
  EXPECT_EQ(one, u"12");

  CBstr none;
  EXPECT_EQ(BuildIdOrFilter(EntityList().get(), none), S_OK);
  EXPECT_EQ(none, u"");
}

TEST(ChildFilters, AnIdThatIsNoNumberNeverReachesTheCondition) {
  // The ids go into the server's condition as written: "1 Or 2", a word
  // or a quoted text would change what it selects.
  for (const char16_t* id : {u"1 Or 2", u"abc", u"", u"-", u"7)", u"1.5", u"'1'"}) {
    CBstr text;
    EntityList parents;
    parents.Id(3).Id(id).Id(4);
    EXPECT_EQ(BuildIdOrFilter(parents.get(), text), E_INVALIDARG);
    EXPECT_EQ(text, u"3 Or ");  // what was appended before it, never used
  }
  EXPECT_TRUE(IsNumericIdText(u"-12"));
  EXPECT_TRUE(IsNumericIdText(u"0"));

  CBstr text;
  EntityList notEntities;
  notEntities.Id(3).Number(4);
  EXPECT_EQ(BuildIdOrFilter(notEntities.get(), text), E_NOINTERFACE);
  EXPECT_EQ(BuildIdOrFilter(nullptr, text), E_POINTER);
}

TEST(ListItemHelpers, CopyListItemsFindsEachEntityByItsIdInAnyCase) {
  EntityList list;
  list.Id(u"abc").Id(5).Id(u"ABC");
  ItemsById items;
  CComPtr<IBaseField> kept;
  {
    CComPtr<IDispatch> earlier = CFakeEntity::Make(9);
    earlier->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&kept));
    items[u"9"] = kept;
  }
  ASSERT_EQ(CopyListItems(list.get(), items), S_OK);
  // The entries there before stay; equal ids in another case are one key,
  // the later item's.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items.at(u"9").get(), kept.get());
  ASSERT_TRUE(items.count(u"Abc"));
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(items.at(u"abc")->get_ID(&id), S_OK);
  EXPECT_EQ(CBstr::FromVariant(id), u"ABC");
  VariantClear(&id);
  EXPECT_TRUE(items.count(u"5"));

  ItemsById none;
  EXPECT_EQ(CopyListItems(EntityList().get(), none), S_OK);
  EXPECT_TRUE(none.empty());

  // A parent that cannot be found again by its id fails the call.
  EntityList mixed;
  mixed.Id(1).Number(2);
  ItemsById partial;
  EXPECT_EQ(CopyListItems(mixed.get(), partial), E_NOINTERFACE);
  EXPECT_EQ(partial.size(), 1u);
}

// A value list whose item at one position cannot be read: the read fails
// as `fail` does (returns or throws).
class ListFailingAt : public CVariantList {
 public:
  LONG failAt = 0;
  std::function<HRESULT()> fail;
  HRESULT get_Item(LONG index, VARIANT* item) override {
    return index == failAt ? fail() : CVariantList::get_Item(index, item);
  }
};

TEST(ListItemHelpers, JoinListItemIdsJoinsTheIdsThatHaveATextByComma) {
  struct Case {
    const char* name;
    std::function<void(EntityList&)> fill;
    const char16_t* joined;
  };
  const Case cases[] = {
      {"three", [](EntityList& l) { l.Id(5).Id(7).Id(9); }, u"5,7,9"},
      {"empty id left out", [](EntityList& l) { l.Id(5).Id(u"").Id(7); }, u"5,7"},
      {"only an empty id", [](EntityList& l) { l.Id(u""); }, u""},
      {"no entity skipped", [](EntityList& l) { l.Id(5).Number(6).Id(7); }, u"5,7"},
      {"no items", [](EntityList&) {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityList list;
    c.fill(list);
    CBstr ids(u"was");
    EXPECT_EQ(JoinListItemIds(list.get(), ids), S_OK);
    EXPECT_EQ(ids, c.joined);
  }
  CBstr untouched(u"was");
  EXPECT_EQ(JoinListItemIds(nullptr, untouched), E_POINTER);
  EXPECT_EQ(untouched, u"was");

  // A failing read of the third item is the call's error, with its error
  // information; the text keeps what was built. A COM error thrown is its
  // own HRESULT, anything else thrown the product's 5000.
  constexpr HRESULT kInvalidIndex = static_cast<HRESULT>(0x80070585);
  constexpr HRESULT kDenied = static_cast<HRESULT>(0x80070005);
  struct Failure {
    const char* what;
    std::function<HRESULT()> fail;
    HRESULT expected;
  };
  const Failure failures[] = {
      {"returned", [] { return kInvalidIndex; }, kInvalidIndex},
      {"COM error thrown", []() -> HRESULT { throw qv::ComError(kDenied); }, kDenied},
      {"other thrown", []() -> HRESULT { throw 42; }, static_cast<HRESULT>(0x80041388)},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    CComObject<ListFailingAt>* failing = nullptr;
    ASSERT_EQ(CComObject<ListFailingAt>::CreateInstance(&failing), S_OK);
    CComPtr<IList> held(static_cast<IList*>(failing));
    failing->failAt = 3;
    failing->fail = f.fail;
    for (LONG id : {5, 7, 9}) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      CComPtr<IDispatch> entity = CFakeEntity::Make(id);
      item.pdispVal = entity.get();
      ASSERT_EQ(held->Add(item), S_OK);
    }
    SetErrorInfo(0, nullptr);
    CBstr partial;
    EXPECT_EQ(JoinListItemIds(held.get(), partial), f.expected);
    EXPECT_EQ(partial, u"5,7,");
    CComPtr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, &info), S_OK);
  }
}

}  // namespace
}  // namespace qv::testing
