// The making of a factory's list: the class picked, what the new list is
// handed and in which mode it holds its items, its total and its id list,
// and what it keeps of what its caller lent it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "client/framework/lists/create_list.h"
#include "client/framework/lists/factory_list_core.h"
#include "client/idl/hierarchy_list.h"
#include "client/idl/list.h"
#include "platform/errors/com_error.h"
#include "tests/client/framework/lists/list_fakes.h"

namespace qv::testing {
namespace {

// Builds count keys as multiples of ten, so a count of 2 gives 10 and 20, which can't be mistaken
// for the 1-based positions 1 and 2. A count of 0 gives an empty vector.
std::vector<VARIANT> NumberKeys(LONG count) {
  std::vector<VARIANT> keys;
  for (LONG i = 1; i <= count; ++i) keys.push_back(NumberArg(i * 10));
  return keys;
}

// Each row makes one list and reads it back through its interfaces. Key mode needs both an owner
// and keys taken in: with an owner, a flat list takes them only when withKeys is set, a hierarchy
// list in either case. Without an owner the keys become the items themselves and key mode is off,
// as in the last two rows.
TEST(CreateList, PicksTheClassAndHowTheItemsAreHeld) {
  struct Case {
    const char* what;
    const char16_t* table;
    bool withOwner;
    bool keepHierarchy;
    bool withKeys;
    LONG keys;
    // One flag per key, telling whether that item matched the filter; may be empty even when there
    // are keys.
    std::vector<bool> flags;
    // -1 means no total is given and the number of keys taken stands in: two keys report 2, and
    // the flat list that ignores its keys reports 0. Any other value is reported as given, so 7
    // stays 7 over two keys.
    LONG total;
    // What the new list is and answers.
    bool hierarchy;
    LONG count;
    bool keyMode;
    LONG reportedTotal;
  };
  const Case cases[] = {
      {"flat with keys", u"BUG", true, false, true, 2, {}, 7, false, 2, true, 7},
      {"flat without keys ignores keys and flags", u"BUG", true, false, false, 2, {true, false}, -1, false, 0, false,
       0},
      {"hierarchy takes the keys whatever with-keys says", u"REQ", true, true, false, 2, {true, false}, -1, true, 2,
       true, 2},
      {"no keys keep the total given", u"REQ", true, true, true, 0, {}, 5, true, 0, true, 5},
      {"host table", u"HOSTS", true, false, true, 1, {}, -1, false, 1, true, 1},
      {"no owner: keys copied, held as they are", u"BUG", false, false, true, 2, {}, -1, false, 2, false, 2},
      {"no owner, hierarchy", u"REQ", false, true, true, 2, {true, true}, -1, true, 2, false, 2},
  };
  for (const Case& c : cases) {
    auto source = std::make_shared<RecordingItemSource>();
    const FactoryListOwner owner{c.withOwner ? source : nullptr, nullptr};
    CComPtr<IList> list;
    ASSERT_EQ(CreateList(FactoryListSite{{}, c.table}, CBstr(u"[Filter]"), owner, NumberKeys(c.keys), c.flags,
                         c.keepHierarchy, c.withKeys, &list, c.total),
              S_OK)
        << c.what;
    ASSERT_TRUE(list) << c.what;
    CComPtr<IHierarchySupportList> hierarchy;
    // The result is not asserted because a flat list is expected to refuse this interface; the
    // pointer then stays null, which is how the next check tells the two classes apart.
    list->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&hierarchy));
    EXPECT_EQ(hierarchy.get() != nullptr, c.hierarchy) << c.what;
    EXPECT_EQ(CountOf(list.get()), c.count) << c.what;
    // The mode is read from the core class, which the flat and the hierarchy list must both derive
    // from.
    auto* core = dynamic_cast<CFactoryListCore*>(list.get());
    ASSERT_NE(core, nullptr) << c.what;
    EXPECT_EQ(core->KeyMode(), c.keyMode) << c.what;
    EXPECT_EQ(TotalOf(list.get()), c.reportedTotal) << c.what;

    // The id list carries the list's total, an empty one too.
    CComPtr<_IListEx> ex;
    ASSERT_EQ(list->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex)), S_OK);
    CComPtr<IList> ids;
    ASSERT_EQ(ex->GetIdList(&ids), S_OK) << c.what;
    EXPECT_EQ(CountOf(ids.get()), c.count) << c.what;
    EXPECT_EQ(TotalOf(ids.get()), c.reportedTotal) << c.what;

    // This system fills no ratios.
    CComPtr<IFactoryList> factoryList;
    ASSERT_EQ(list->QueryInterface(IFactoryList::kIid, reinterpret_cast<void**>(&factoryList)), S_OK);
    // Starts at a value other than 0, so the check below proves that the call wrote the result
    // even while returning S_FALSE.
    LONG ratio = 3;
    // Position 1 exists only in a list that has items.
    if (c.count > 0) {
      EXPECT_EQ(factoryList->get_Ratio(1, &ratio), S_FALSE) << c.what;
      EXPECT_EQ(ratio, 0) << c.what;
    }
  }
}

TEST(CreateList, ANullResultMakesNothing) {
  EXPECT_EQ(CreateList(FactoryListSite{{}, u"BUG"}, CBstr(), FactoryListOwner{}, {}, {}, false, true, nullptr, -1),
            E_POINTER);
}

TEST(CreateList, TheListCopiesTheKeysAndHoldsTheOwnersObjectWhileItLives) {
  auto source = std::make_shared<RecordingItemSource>();
  // Declared before the list so that it is destroyed after it, even when an assertion leaves the
  // test early; the list gives its reference back on destruction.
  HolderCount keeper;
  // Text keys rather than numbers: each owns its string, so a list that had copied only the
  // pointers would be left with freed memory once the keys are cleared below.
  std::vector<VARIANT> keys = {TextArg(u"K-1"), TextArg(u"K-2")};
  CComPtr<IList> list;
  ASSERT_EQ(CreateList(FactoryListSite{{}, u"BUG"}, CBstr(u"[Filter]"), FactoryListOwner{source, &keeper}, keys, {},
                       false, true, &list, -1),
            S_OK);
  // The caller's keys are its own to free.
  for (VARIANT& key : keys) VariantClear(&key);
  EXPECT_EQ(keeper.references, 1u);

  CComPtr<_IListEx> ex;
  ASSERT_EQ(list->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex)), S_OK);
  CComPtr<IList> ids;
  ASSERT_EQ(ex->GetIdList(&ids), S_OK);
  VARIANT second;
  VariantInit(&second);
  ASSERT_EQ(ids->get_Item(2, &second), S_OK);
  ASSERT_EQ(second.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(qv::BstrView(second.bstrVal)), u"K-2");
  VariantClear(&second);

  // Both pointers hold the same list, so both must go before it is destroyed. The id list is still
  // alive here, so the count of 0 also shows that it does not keep the owner's object.
  ex = nullptr;
  list = nullptr;
  EXPECT_EQ(keeper.references, 0u);
}

TEST(CreateList, RefreshAsksTheOwnerWithTheFilterTextAndLeavesTheFlagsUnknown) {
  auto source = std::make_shared<RecordingItemSource>();
  // Three keys against the two the list is made with, so the count after the refresh shows that
  // the old keys were replaced, not added to.
  source->refreshKeys = {7, 8, 9};
  CComPtr<IList> list;
  ASSERT_EQ(CreateList(FactoryListSite{{}, u"REQ"}, CBstr(u"[Filter][Keep_Hierarchical]"),
                       FactoryListOwner{source, nullptr}, NumberKeys(2), {true, false}, true, true, &list, -1),
            S_OK);
  CComPtr<IHierarchySupportList> hierarchy;
  ASSERT_EQ(list->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&hierarchy)), S_OK);
  ASSERT_EQ(hierarchy->Refresh(), S_OK);
  // Comparing the whole vector also proves that the owner was asked exactly once, with the markers
  // still in the text.
  EXPECT_EQ(source->askedTexts, (std::vector<std::u16string>{u"[Filter][Keep_Hierarchical]"}));
  EXPECT_EQ(CountOf(list.get()), 3);
  // The keys read again say nothing of which items matched.
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(hierarchy->get_IsInFilter(1, &flag), S_FALSE);
  EXPECT_EQ(flag, 7);
}

// The owner's source throws while the list refreshes, and the list must turn that into a result
// code: a COM error keeps its own code, anything else becomes 0x80041388. The row that throws a
// plain int shows that catching std::exception alone would not be enough.
TEST(CreateList, NoExceptionOfTheOwnerLeavesTheList) {
  struct Case {
    const char* what;
    bool keepHierarchy;
    std::function<void()> thrown;
    HRESULT expected;
  };
  const HRESULT denied = static_cast<HRESULT>(0x80040586);
  const Case cases[] = {
      {"COM error, flat", false, [=] { throw qv::ComError(denied); }, denied},
      {"COM error, hierarchy", true, [=] { throw qv::ComError(denied); }, denied},
      {"anything else, flat", false, [] { throw std::runtime_error("lost"); }, static_cast<HRESULT>(0x80041388)},
      {"anything else, hierarchy", true, [] { throw 1; }, static_cast<HRESULT>(0x80041388)},
  };
  for (const Case& c : cases) {
    auto source = std::make_shared<RecordingItemSource>();
    source->failRefresh = c.thrown;
    CComPtr<IList> list;
    ASSERT_EQ(CreateList(FactoryListSite{{}, u"REQ"}, CBstr(u"[Filter]"), FactoryListOwner{source, nullptr},
                         NumberKeys(2), {true, true}, c.keepHierarchy, true, &list, -1),
              S_OK);
    CComPtr<IFactoryList> factoryList;
    ASSERT_EQ(list->QueryInterface(IFactoryList::kIid, reinterpret_cast<void**>(&factoryList)), S_OK);
    EXPECT_EQ(factoryList->Refresh(), c.expected) << c.what;
    // A failed refresh leaves the list with the two keys it had before.
    EXPECT_EQ(CountOf(list.get()), 2) << c.what;
  }
}

// Even an empty list made without an owner answers both interfaces and says that it supports an id
// list.
TEST(CreateList, TheIdAndTotalMembersCheckTheirResults) {
  CComPtr<IList> list;
  ASSERT_EQ(CreateList(FactoryListSite{{}, u"BUG"}, CBstr(), FactoryListOwner{}, {}, {}, false, false, &list, -1),
            S_OK);
  CComPtr<_IListEx> ex;
  ASSERT_EQ(list->QueryInterface(_IListEx::kIid, reinterpret_cast<void**>(&ex)), S_OK);
  CComPtr<ISupportTotalCount> total;
  ASSERT_EQ(list->QueryInterface(ISupportTotalCount::kIid, reinterpret_cast<void**>(&total)), S_OK);
  EXPECT_EQ(ex->GetIdList(nullptr), E_POINTER);
  EXPECT_EQ(ex->IsIdListSupported(nullptr), E_POINTER);
  EXPECT_EQ(total->get_TotalCount(nullptr), E_POINTER);
  VARIANT_BOOL supported = VARIANT_FALSE;
  EXPECT_EQ(ex->IsIdListSupported(&supported), S_OK);
  EXPECT_EQ(supported, VARIANT_TRUE);
}

}  // namespace
}  // namespace qv::testing
