// The list that keeps the hierarchy: its in-filter flags as its maker gave
// them, kept in step with every change of the items, IsInFilter's answers,
// and what late-bound clients reach on it beside the flat lists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/framework/lists/create_list.h"
#include "client/framework/lists/factory_list_core.h"
#include "client/idl/hierarchy_list.h"
#include "client/idl/list.h"
#include "platform/com/object.h"
#include "tests/client/framework/lists/hierarchy_lists.h"
#include "tests/client/framework/lists/list_fakes.h"
#include "tests/client/support/fake_entity.h"

namespace qv::testing {
namespace {

// The keys the list holds in order (objects added by a client have none).
std::vector<LONG> KeysOf(IHierarchySupportList* list) {
  // The keys are read from the id list, not from the items. An object a client added has no entry
  // there, so this vector can be shorter than FlagsOf's for the same list: after Add on keys 1, 2,
  // 3 it is still {1, 2, 3} beside four flags.
  CComPtr<_IListEx> ex;
  CComPtr<IList> ids;
  std::vector<LONG> keys;
  if (FAILED(list->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex))) || FAILED(ex->GetIdList(&ids))) {
    return keys;
  }
  // List positions start at 1, so the count itself is the last valid one.
  for (LONG i = 1; i <= CountOf(ids.get()); ++i) {
    VARIANT key;
    VariantInit(&key);
    ids->get_Item(i, &key);
    // The union is read as a number when the type says VT_I4; another type becomes -1, which no
    // expected row holds, so it shows up as a mismatch.
    keys.push_back(key.vt == VT_I4 ? key.lVal : -1);
    VariantClear(&key);
  }
  return keys;
}

// gtest builds a new fixture for each test, so neither the source nor the item carries state from
// one test to the next.
class HierarchySupportListTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingItemSource> source_ = std::make_shared<RecordingItemSource>();
  // ObjectValue lends this object without taking a reference, so this pointer has to stay alive
  // during every call that is handed such a value.
  CComPtr<ListedItem> item_{new ListedItem()};
};

// Reads the flags back through a list of three, then checks the refusals: a null result pointer,
// and positions on both sides of the range 1 to 3.
TEST_F(HierarchySupportListTest, IsInFilterAnswersTheMakersFlagsAndRefusesBadArguments) {
  CComPtr<IHierarchySupportList> list = HierarchyOf(source_, 3, {true, false, true});
  ASSERT_TRUE(list);
  EXPECT_EQ(FlagsOf(list.get()), (std::vector<int>{1, 0, 1}));

  struct Case {
    LONG index;
    bool nullResult;
    HRESULT expected;
  };
  // The rows {0, true} and {4, true} are wrong in both ways and expect E_POINTER, so the null
  // result pointer takes precedence over the bad position.
  const Case cases[] = {
      {1, true, E_POINTER}, {0, true, E_POINTER},     {4, true, E_POINTER},
      {0, false, E_INVALIDARG}, {-1, false, E_INVALIDARG}, {4, false, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    VARIANT_BOOL flag = kUntouched;
    EXPECT_EQ(list->get_IsInFilter(c.index, c.nullResult ? nullptr : &flag), c.expected) << c.index;
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a refused call that wrote an answer
    // would be seen here.
    EXPECT_EQ(flag, kUntouched) << c.index;
  }

  // No flags for no items is in step, yet position 1 is already past the end and gets
  // E_INVALIDARG, not S_FALSE.
  CComPtr<IHierarchySupportList> empty = HierarchyOf(source_, 0, {});
  ASSERT_TRUE(empty);
  VARIANT_BOOL flag = kUntouched;
  EXPECT_EQ(empty->get_IsInFilter(1, &flag), E_INVALIDARG);
}

// Three items are made with no flags, then with two. A count that differs from the items' makes
// every valid position answer S_FALSE with the result left alone, as no flag can be matched to an
// item.
TEST_F(HierarchySupportListTest, FlagsOutOfStepWithTheItemsAnswerSFalseUntilAClear) {
  for (const std::vector<bool>& flags : {std::vector<bool>{}, std::vector<bool>{true, false}}) {
    CComPtr<IHierarchySupportList> list = HierarchyOf(source_, 3, flags);
    ASSERT_TRUE(list);
    EXPECT_EQ(FlagsOf(list.get()), (std::vector<int>{-1, -1, -1})) << flags.size();
    VARIANT_BOOL flag = kUntouched;
    // The range is judged before the flags: position 4 of 3 is an error even while the flags are
    // out of step.
    EXPECT_EQ(list->get_IsInFilter(4, &flag), E_INVALIDARG);

    // Changes of the items leave flags that do not know them alone.
    ASSERT_EQ(list->Add(ObjectValue(item_.get())), S_OK);
    ASSERT_EQ(list->Swap(1, 2), S_OK);
    ASSERT_EQ(list->Remove(1), S_OK);
    // The add makes four items and the removal three again, so three positions are read, each
    // still without an answer.
    EXPECT_EQ(FlagsOf(list.get()), (std::vector<int>{-1, -1, -1})) << flags.size();

    CComPtr<IList2> list2;
    ASSERT_EQ(list->QueryInterface(IList2::kIid, reinterpret_cast<void**>(&list2)), S_OK);
    // Clear brings items and flags both to zero, which puts them back in step; the item added next
    // gets flag 1 as a client's item.
    ASSERT_EQ(list2->Clear(), S_OK);
    ASSERT_EQ(list->Add(ObjectValue(item_.get())), S_OK);
    EXPECT_EQ(FlagsOf(list.get()), (std::vector<int>{1})) << flags.size();
  }
}

// Runs each change on a new list and compares keys and flags afterwards. The keys show that the
// items moved, the flags that they moved along: Swap(1, 2) turns keys 1, 2, 3 into 2, 1, 3 and
// flags 1, 0, 0 into 0, 1, 0.
TEST_F(HierarchySupportListTest, EveryChangeOfTheItemsMovesTheirFlags) {
  CComObject<CVariantList>* others = nullptr;
  ASSERT_EQ(CComObject<CVariantList>::CreateInstance(&others), S_OK);
  // CreateInstance hands out the object with a reference count of zero; this pointer takes the
  // first reference and frees the list at the end of the test.
  CComPtr<IList> copied(static_cast<IList*>(others));
  ASSERT_EQ(copied->Add(ObjectValue(item_.get())), S_OK);
  ASSERT_EQ(copied->Add(ObjectValue(item_.get())), S_OK);

  struct Case {
    const char* what;
    // Both faces of the same list are passed in, since put_Item, Clear and CopyFrom are called
    // through IList2 and the other changes through the hierarchy face.
    std::function<HRESULT(IHierarchySupportList*, IList2*)> change;
    // Keys the maker gave that are still listed. A client's item adds none, so put_Item(2) leaves
    // {1, 3} beside three flags.
    std::vector<LONG> keys;
    std::vector<int> flags;
  };
  // Made as keys 1, 2, 3 of which only 1 matched; a client's item matches.
  const Case cases[] = {
      {"Swap(1, 2)", [](IHierarchySupportList* l, IList2*) { return l->Swap(1, 2); }, {2, 1, 3}, {0, 1, 0}},
      {"Swap(3, 1)", [](IHierarchySupportList* l, IList2*) { return l->Swap(3, 1); }, {3, 2, 1}, {0, 0, 1}},
      {"Remove(1)", [](IHierarchySupportList* l, IList2*) { return l->Remove(1); }, {2, 3}, {0, 0}},
      {"Remove(3)", [](IHierarchySupportList* l, IList2*) { return l->Remove(3); }, {1, 2}, {1, 0}},
      {"Add", [&](IHierarchySupportList* l, IList2*) { return l->Add(ObjectValue(item_.get())); },
       {1, 2, 3}, {1, 0, 0, 1}},
      {"Insert(2)", [&](IHierarchySupportList* l, IList2*) { return l->Insert(2, ObjectValue(item_.get())); },
       {1, 2, 3}, {1, 1, 0, 0}},
      {"Item(2) put", [&](IHierarchySupportList*, IList2* l) { return l->put_Item(2, ObjectValue(item_.get())); },
       {1, 3}, {1, 1, 0}},
      {"Clear", [](IHierarchySupportList*, IList2* l) { return l->Clear(); }, {}, {}},
      {"CopyFrom", [&](IHierarchySupportList*, IList2* l) {
         // CopyFrom reads from an enumerator, and get__NewEnum gives a plain IUnknown, so
         // IEnumVARIANT has to be queried first. The two copied objects replace all three items:
         // no keys remain and both flags are 1.
         CComPtr<IUnknown> walker;
         CComPtr<IEnumVARIANT> items;
         copied->get__NewEnum(&walker);
         walker->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items));
         return l->CopyFrom(items.get(), 2);
       },
       {}, {1, 1}},
  };
  for (const Case& c : cases) {
    // A new list per case keeps one change from showing in the next case's result.
    CComPtr<IHierarchySupportList> list = HierarchyOf(source_, 3, {true, false, false});
    ASSERT_TRUE(list);
    CComPtr<IList2> list2;
    ASSERT_EQ(list->QueryInterface(IList2::kIid, reinterpret_cast<void**>(&list2)), S_OK);
    EXPECT_EQ(c.change(list.get(), list2.get()), S_OK) << c.what;
    EXPECT_EQ(KeysOf(list.get()), c.keys) << c.what;
    EXPECT_EQ(FlagsOf(list.get()), c.flags) << c.what;
  }
}

// Tries a text, a number, an empty value, a null object and a reference to a null object through
// Add, Insert and put_Item, on a flat list and on a hierarchy list of one item each.
TEST_F(HierarchySupportListTest, EitherListRefusesWhatIsNotAnEntityObject) {
  struct Made {
    const char* what;
    bool keepHierarchy;
  };
  for (const Made& made : {Made{"flat", false}, Made{"hierarchy", true}}) {
    const std::vector<VARIANT> keys = {NumberArg(1)};
    CComPtr<IList> list;
    ASSERT_EQ(CreateList(FactoryListSite{{}, u"REQ"}, CBstr(), FactoryListOwner{source_, nullptr}, keys, {true},
                         made.keepHierarchy, true, &list, -1),
              S_OK);
    CComPtr<IList2> list2;
    ASSERT_EQ(list->QueryInterface(IList2::kIid, reinterpret_cast<void**>(&list2)), S_OK);
    VARIANT text = TextArg(u"1");
    VARIANT empty;
    VariantInit(&empty);
    IDispatch* none = nullptr;
    VARIANT noObjectByReference;
    VariantInit(&noObjectByReference);
    // The type claims an object, but the pointer it refers to is null, so the list has to look
    // through the reference to find that nothing is there.
    noObjectByReference.vt = VT_DISPATCH | VT_BYREF;
    noObjectByReference.ppdispVal = &none;
    // The braces copy each VARIANT bit by bit. The string still belongs to text alone and is freed
    // once, after the loop; the other values own nothing.
    for (const VARIANT& value : {text, NumberArg(2), empty, ObjectValue(nullptr), noObjectByReference}) {
      EXPECT_EQ(list->Add(value), E_INVALIDARG) << made.what << " " << value.vt;
      EXPECT_EQ(list->Insert(1, value), E_INVALIDARG) << made.what << " " << value.vt;
      // A bad position is put_Item's own error, whatever the item.
      EXPECT_EQ(list2->put_Item(1, value), E_INVALIDARG) << made.what << " " << value.vt;
      EXPECT_EQ(list2->put_Item(2, value), CFactoryListCore::kInvalidIndex) << made.what << " " << value.vt;
    }
    // None of the refused calls may have added, removed or replaced the single item.
    EXPECT_EQ(CountOf(list.get()), 1) << made.what;
    VariantClear(&text);
  }
}

// An entity that cannot give its ID.
class EntityRefusingItsId : public CFakeEntity {
 public:
  HRESULT get_ID(VARIANT*) override { return E_INVALIDARG; }
};

// Only a position that is gone is put_Item's 0x80070585: the item's own
// E_INVALIDARG reaches the caller as it is, the list unchanged.
TEST_F(HierarchySupportListTest, AnEntitysOwnRefusalIsNoPositionErrorOfItemPut) {
  CComObject<EntityRefusingItsId>* refusing = nullptr;
  ASSERT_EQ(CComObject<EntityRefusingItsId>::CreateInstance(&refusing), S_OK);
  // The cast goes by way of IBaseField to name the base through which IDispatch is reached. The
  // pointer also takes the object's first reference.
  CComPtr<IDispatch> entity(static_cast<IDispatch*>(static_cast<IBaseField*>(refusing)));
  for (bool keepHierarchy : {false, true}) {
    SCOPED_TRACE(keepHierarchy ? "hierarchy" : "flat");
    const std::vector<VARIANT> keys = {NumberArg(1), NumberArg(2)};
    CComPtr<IList> list;
    ASSERT_EQ(CreateList(FactoryListSite{{}, u"REQ"}, CBstr(), FactoryListOwner{source_, nullptr}, keys,
                         {true, false}, keepHierarchy, true, &list, -1),
              S_OK);
    CComPtr<IList2> list2;
    ASSERT_EQ(list->QueryInterface(IList2::kIid, reinterpret_cast<void**>(&list2)), S_OK);
    EXPECT_EQ(list2->put_Item(1, ObjectValue(entity.get())), E_INVALIDARG);
    // Position 3 of two items is reported as the position error even though this entity would
    // refuse as well.
    EXPECT_EQ(list2->put_Item(3, ObjectValue(entity.get())), CFactoryListCore::kInvalidIndex);
    CComPtr<IHierarchySupportList> hierarchy;
    list->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&hierarchy));
    // A flat list does not offer this interface, so the query above may fail and leave the pointer
    // null; its count is then what can be checked.
    if (hierarchy) {
      EXPECT_EQ(KeysOf(hierarchy.get()), (std::vector<LONG>{1, 2}));
      EXPECT_EQ(FlagsOf(hierarchy.get()), (std::vector<int>{1, 0}));
    } else {
      EXPECT_EQ(CountOf(list.get()), 2);
    }
  }
}

// Late binding: the flat list answers IList2's names through its general
// dispatcher; the hierarchy list and the host table's flat list answer
// their main face only, and reach IList2 through QueryInterface.
TEST_F(HierarchySupportListTest, LateBoundClearReachesOnlyTheListsWithTheGeneralDispatcher) {
  struct Case {
    const char* what;
    const char16_t* table;
    bool keepHierarchy;
    // What GetIDsOfNames should return for "Clear"; hierarchyFace says whether the query for
    // IHierarchySupportList should succeed.
    HRESULT clearName;
    bool hierarchyFace;
  };
  // The BUG and HOSTS rows are both flat and differ in the table name alone, so it is the table
  // that decides whether the name is known.
  const Case cases[] = {
      {"flat", u"BUG", false, S_OK, false},
      {"hierarchy", u"REQ", true, DISP_E_UNKNOWNNAME, true},
      {"host table's flat", u"HOSTS", false, DISP_E_UNKNOWNNAME, false},
  };
  for (const Case& c : cases) {
    const std::vector<VARIANT> keys = {NumberArg(1), NumberArg(2)};
    CComPtr<IList> list;
    ASSERT_EQ(CreateList(FactoryListSite{{}, c.table}, CBstr(), FactoryListOwner{source_, nullptr}, keys,
                         {false, true}, c.keepHierarchy, true, &list, -1),
              S_OK);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // GetIDsOfNames takes names as non-const pointers, hence the cast on the literal.
    LPOLESTR clear[] = {const_cast<LPOLESTR>(u"Clear")};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, clear, 1, 0, &id), c.clearName) << c.what;
    CComPtr<IHierarchySupportList> hierarchy;
    EXPECT_EQ(list->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&hierarchy)),
              c.hierarchyFace ? S_OK : E_NOINTERFACE)
        << c.what;
    if (c.clearName == S_OK) {
      // The number is checked exactly, so a change to the dispatcher's numbering fails here.
      EXPECT_EQ(id, 0x20001) << c.what;
      DISPPARAMS none{};
      EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
      EXPECT_EQ(CountOf(list.get()), 0) << c.what;
    } else {
      // An unknown name does not mean a missing method: the same Clear called through IList2 still
      // takes the list from two items to none.
      CComPtr<IList2> list2;
      ASSERT_EQ(list->QueryInterface(IList2::kIid, reinterpret_cast<void**>(&list2)), S_OK);
      EXPECT_EQ(list2->Clear(), S_OK);
      EXPECT_EQ(CountOf(list.get()), 0) << c.what;
    }
  }
}

// Follows the path of a script client: look up the name, then Invoke it as a property get with the
// position as its one unnamed argument.
TEST_F(HierarchySupportListTest, IsInFilterAnswersLateBoundClients) {
  CComPtr<IHierarchySupportList> list = HierarchyOf(source_, 2, {true, false});
  ASSERT_TRUE(list);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(list->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  LPOLESTR name[] = {const_cast<LPOLESTR>(u"IsInFilter")};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, name, 1, 0, &id), S_OK);
  VARIANT position = NumberArg(2);
  DISPPARAMS args{&position, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &args, &result, nullptr, nullptr), S_OK);
  // The type is checked as well as the value: VARIANT_FALSE is 0, so the value alone might not
  // tell an answer from a result that was never filled in.
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_FALSE);
}

}  // namespace
}  // namespace qv::testing
