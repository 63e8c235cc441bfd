// The roads a factory's NewList takes for a filter text, against the
// gateway's defects (statuses Open, Fixed, Open, Closed, Open, Fixed): what
// it looks up in the list cache, what it sends, where it keeps the new list
// and what a second identical call costs; then the cache switched off, a
// failed fetch and an exception on the way, each leaving the factory's lock
// free.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/core/module/module_settings.h"
#include "client/framework/lists/factory_list.h"
#include "client/idl/entity_base.h"
#include "client/idl/hierarchy_list.h"
#include "platform/automation/safearray.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

using gateway::testing::FilterOf;

class NewListAtTheGateway : public FactoryAtTheGateway {
 protected:
  std::size_t Requests() { return Sent(u"GetBugValue").size(); }
  std::size_t KeptLists() {
    return factory_->Project()->CachedListCount(connectionObject_->Link().LinkId(), CBstr(u"BUG"));
  }
  // A list that no fetch made, to find where a call looks.
  CComPtr<IList> Sentinel() {
    CComPtr<IList> list;
    EXPECT_EQ(factory_->MakeList(CBstr(u"sentinel"), nullptr, &list), S_OK);
    return list;
  }
  void Keep(const std::u16string& key, IList* list) { ASSERT_EQ(factory_->PutCachedList(CBstr(key), list), S_OK); }
  bool Kept(const std::u16string& key, IList* expected = nullptr) {
    CComPtr<IList> found;
    if (factory_->GetCachedList(CBstr(key), &found) != S_OK) return false;
    return !expected || found.get() == expected;
  }
  void DropKeptLists() { ASSERT_EQ(factory_->RemoveCachedList(CBstr(u"[empty]")), S_OK); }

  // Whether a thread other than the caller's could take the factory's lock
  // now (asked on a thread the test waits for).
  static bool FreeForOthers(TableFactory& factory) {
    bool free = false;
    std::thread other([&] {
      free = factory.FactoryLock().TryEnter();
      if (free) factory.FactoryLock().Leave();
    });
    other.join();
    return free;
  }
};

// One filter text: the key the list cache is asked under (the text without
// its markers) and whether it is asked at all, the IDS of the request sent
// (null: nothing sent), the key the new list is kept under (null: not kept)
// and the list's ids. A list kept under the key it is looked up by answers
// a second identical call with no request.
struct Road {
  std::u16string given;
  std::u16string key;
  bool looked;
  std::optional<std::u16string> sent;
  std::optional<std::u16string> kept;
  std::vector<LONG> ids;
};

TEST_F(NewListAtTheGateway, EachFilterTextTakesItsRoad) {
  const std::u16string open = FilterOf(u"BG_STATUS", u"Open");
  const std::u16string fixed = FilterOf(u"BG_STATUS", u"Fixed");
  const std::vector<LONG> all{1, 2, 3, 4, 5, 6};
  const std::vector<LONG> opened{1, 3, 5};
  const std::vector<Road> roads{
      {u"", u"", true, u"", u"", all},
      {open, open, true, open, open, opened},
      // No filter: fetched as the empty text and kept under it, so "[Filter]"
      // itself is never found again.
      {u"[Filter]", u"[Filter]", true, u"", u"", all},
      {u"[FILTER]", u"[FILTER]", true, u"", std::nullopt, all},
      {u"[empty]", u"[empty]", true, std::nullopt, std::nullopt, {}},
      {u"[EMPTY]", u"[EMPTY]", true, std::nullopt, std::nullopt, {}},
      // Texts the cache is passed by: looked up, fetched, never kept.
      {u"[unattached]" + open, u"[unattached]" + open, true, u"[unattached]" + open, std::nullopt, opened},
      {u"[coverage]" + open, u"[coverage]" + open, true, u"[coverage]" + open, std::nullopt, opened},
      {u"[Special]" + open, u"[Special]" + open, true, u"[Special]" + open, std::nullopt, opened},
      {u"2,4", u"2,4", true, u"2,4", std::nullopt, {2, 4}},
      // Forced: not looked up, the table's kept lists dropped, the new one
      // kept under the rest of the text unless that passes the cache by.
      {u"[FORCE_REFRESH]" + open, open, false, open, open, opened},
      {u"[force_refresh][Filter]", u"[Filter]", false, u"", u"[Filter]", all},
      {u"[force_refresh]", u"", false, u"", std::nullopt, all},
      {u"[force_refresh][empty]", u"[empty]", false, std::nullopt, std::nullopt, {}},
      // The step parameters reach the fetch; the key is the rest.
      {u"[include_step_params]" + open, open, true, u"[include_step_params]" + open, open, opened},
      {u"[force_refresh][include_step_params]" + open, open, false, open, open, opened},
      {u"[include_step_params][force_refresh]" + open, u"[force_refresh]" + open, true,
       u"[include_step_params][force_refresh]" + open, u"[force_refresh]" + open, opened},
  };

  for (const Road& road : roads) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(road.given));
    // Where the call looks: a list kept under its key, and one of another
    // text of the table.
    DropKeptLists();
    const CComPtr<IList> sentinel = Sentinel();
    const CComPtr<IList> other = Sentinel();
    Keep(road.key, sentinel.get());
    Keep(fixed, other.get());
    std::size_t before = Requests();
    CComPtr<IList> list;
    ASSERT_EQ(factory_->NewList(CBstr(road.given), &list), S_OK);
    EXPECT_EQ(list.get() == sentinel.get(), road.looked);
    if (road.looked) {
      EXPECT_EQ(Requests(), before);
    }
    // A forced fetch drops every list the table kept.
    EXPECT_EQ(Kept(fixed, other.get()), road.looked || !road.sent);
    list.Release();

    // What it sends and keeps.
    DropKeptLists();
    before = Requests();
    ASSERT_EQ(factory_->NewList(CBstr(road.given), &list), S_OK);
    const std::vector<std::u16string> sent = Sent(u"GetBugValue");
    ASSERT_EQ(sent.size() - before, road.sent ? 1u : 0u);
    if (road.sent) {
      EXPECT_EQ(EntryOf(sent.back(), u"IDS"), *road.sent);
    }
    EXPECT_EQ(IdsOf(list.get()), road.ids);
    // Only a fetched list holds keys; the empty one holds what its caller
    // adds.
    auto* made = dynamic_cast<CFactoryListCore*>(list.get());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->KeyMode(), road.given != u"[empty]" && road.given != u"[EMPTY]");
    EXPECT_EQ(KeptLists(), road.kept ? 1u : 0u);
    if (road.kept) {
      EXPECT_TRUE(Kept(*road.kept, list.get()));
    }

    // A second identical call.
    const bool foundAgain = road.looked && road.kept == road.key;
    before = Requests();
    CComPtr<IList> again;
    ASSERT_EQ(factory_->NewList(CBstr(road.given), &again), S_OK);
    EXPECT_EQ(again.get() == list.get(), foundAgain);
    EXPECT_EQ(Requests() - before, road.sent && !foundAgain ? 1u : 0u);
  }
}

TEST_F(NewListAtTheGateway, AListKeptFirstStaysWhenAnotherIsMadeForItsKey) {
  // "[Filter]" is looked up under itself but kept under the empty text,
  // where a list is kept already: that one stays, the new one is only
  // handed out.
  const CComPtr<IList> older = Sentinel();
  Keep(u"", older.get());
  CComPtr<IList> list;
  ASSERT_EQ(factory_->NewList(CBstr(u"[Filter]"), &list), S_OK);
  EXPECT_NE(list.get(), older.get());
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(Kept(u"", older.get()));
  EXPECT_EQ(Requests(), 1u);
}

TEST(NewListText, AskingForTheHierarchyIsReadWithCaseAndInPlace) {
  struct Case {
    const char16_t* given;
    bool keep;
  };
  for (const Case& c : {Case{u"[Filter][Keep_Hierarchical]{}", true}, Case{u"[parent_child_keep_hierarchy][Filter]", true},
                        Case{u"[force_refresh][Filter][Keep_Hierarchical]", true},
                        Case{u"[Filter][keep_hierarchical]", false}, Case{u"[Keep_Hierarchical][Filter]", false},
                        Case{u"[Filter] [Keep_Hierarchical]", false}, Case{u"[Filter]", false}}) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.given));
    EXPECT_EQ(NewListText::Read(CBstr(c.given)).keepHierarchy, c.keep);
  }
}

TEST_F(NewListAtTheGateway, AForcedFetchHandsOnWhatIsInTheFilterAndTheTotal) {
  TableFactory requirements(7, u"REQ");
  requirements.fetch = &IQvServerApi::GetReqValue;
  ASSERT_EQ(requirements.InitializeFactory(7, Key(-1), false, connectionObject_->Link()), S_OK);
  // Requirement 3 passed; 1 and 2 come only to keep its chain whole.
  const std::u16string passed = FilterOf(u"RQ_REQ_STATUS", u"Passed");
  VARIANT keys;
  VariantInit(&keys);
  std::vector<bool> inFilter;
  LONG total = -1;
  ASSERT_EQ(requirements.FetchItemArray(CBstr(u"[Filter][Keep_Hierarchical]" + passed.substr(8)), &keys, &inFilter,
                                        &total),
            S_OK);
  ASSERT_EQ(keys.vt, VT_ARRAY | VT_VARIANT);
  LONG high = -1;
  ASSERT_EQ(SafeArrayGetUBound(keys.parray, 1, &high), S_OK);
  EXPECT_EQ(high, 2);
  VariantClear(&keys);
  EXPECT_EQ(inFilter, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(total, 1);
}

// Requirement 3 passed; 1 and 2 come only to keep its chain whole. Either
// fetch gives a list that tells which of its items matched.
TEST_F(NewListAtTheGateway, AFilterKeepingTheHierarchyListsItsParentsOutsideTheFilterOnEitherFetch) {
  TableFactory requirements(7, u"REQ");
  requirements.fetch = &IQvServerApi::GetReqValue;
  ASSERT_EQ(requirements.InitializeFactory(7, Key(-1), false, connectionObject_->Link()), S_OK);
  const std::u16string kept = u"[Filter][Keep_Hierarchical]" + FilterOf(u"RQ_REQ_STATUS", u"Passed").substr(8);
  for (const std::u16string& given : {kept, u"[force_refresh]" + kept}) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(given));
    CComPtr<IList> list;
    ASSERT_EQ(requirements.NewList(CBstr(given), &list), S_OK);
    CComPtr<IHierarchySupportList> hierarchy;
    ASSERT_EQ(list->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&hierarchy)), S_OK);
    EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 2, 3}));
    std::vector<VARIANT_BOOL> flags;
    for (LONG i = 1; i <= 3; ++i) {
      VARIANT_BOOL flag = 7;
      EXPECT_EQ(hierarchy->get_IsInFilter(i, &flag), S_OK);
      flags.push_back(flag);
    }
    EXPECT_EQ(flags, (std::vector<VARIANT_BOOL>{VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE}));
    CComPtr<ISupportTotalCount> total;
    ASSERT_EQ(list->QueryInterface(ISupportTotalCount::kIid, reinterpret_cast<void**>(&total)), S_OK);
    LONG matches = 0;
    EXPECT_EQ(total->get_TotalCount(&matches), S_OK);
    EXPECT_EQ(matches, 1);
  }
}

TEST_F(NewListAtTheGateway, WithTheObjectCacheSwitchedOffEveryCallFetches) {
  const LONG earlier = qv::core::Settings().enableObjectCache;
  qv::core::Settings().enableObjectCache = 0;
  const std::u16string open = FilterOf(u"BG_STATUS", u"Open");
  CComPtr<IList> first;
  CComPtr<IList> second;
  const HRESULT hr1 = factory_->NewList(CBstr(open), &first);
  const HRESULT hr2 = factory_->NewList(CBstr(open), &second);
  const std::size_t kept = KeptLists();
  qv::core::Settings().enableObjectCache = earlier;
  ASSERT_EQ(hr1, S_OK);
  ASSERT_EQ(hr2, S_OK);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(IdsOf(second.get()), (std::vector<LONG>{1, 3, 5}));
  EXPECT_EQ(Requests(), 2u);
  EXPECT_EQ(kept, 0u);
}

TEST_F(NewListAtTheGateway, AFailedFetchHandsOutNothingAndLeavesTheLockFree) {
  const std::u16string open = FilterOf(u"BG_STATUS", u"Open");
  for (const std::u16string& given : {open, u"[force_refresh]" + open}) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(given));
    factory_->answers.push_back(u"{\r\nnot a list answer");
    CComPtr<IList> list;
    EXPECT_TRUE(FAILED(factory_->NewList(CBstr(given), &list)));
    EXPECT_FALSE(list);
    EXPECT_EQ(KeptLists(), 0u);
    EXPECT_TRUE(FreeForOthers(*factory_));
  }
  // The next call is served as if nothing had happened.
  CComPtr<IList> list;
  ASSERT_EQ(factory_->NewList(CBstr(open), &list), S_OK);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{1, 3, 5}));
  EXPECT_EQ(factory_->NewList(CBstr(open), nullptr), E_POINTER);
}

// A defect factory whose fetch throws what the test gives it.
class ThrowingFactory : public TableFactory {
 public:
  ThrowingFactory() : TableFactory(2, u"BUG") {}
  std::function<void()> fault;
  HRESULT FetchList(FetchListParams& params) override {
    fault();
    return TableFactory::FetchList(params);
  }
};

TEST_F(NewListAtTheGateway, AnExceptionOnTheWayIsAnErrorOfTheFactory) {
  struct Fault {
    const char* name;
    std::function<void()> thrown;
    HRESULT expected;
  };
  const std::vector<Fault> faults{
      {"a COM error", [] { throw qv::ComError(E_ACCESSDENIED); }, E_ACCESSDENIED},
      {"anything else", [] { throw std::runtime_error("out of order"); }, static_cast<HRESULT>(0x80041388)},
  };
  const std::u16string open = FilterOf(u"BG_STATUS", u"Open");
  for (const Fault& fault : faults) {
    for (const std::u16string& given : {open, u"[force_refresh]" + open}) {
      SCOPED_TRACE(fault.name);
      ThrowingFactory factory;
      factory.fault = fault.thrown;
      ASSERT_EQ(factory.InitializeFactory(2, Key(-1), false, connectionObject_->Link()), S_OK);
      CComPtr<IList> list;
      EXPECT_EQ(factory.NewList(CBstr(given), &list), fault.expected);
      EXPECT_FALSE(list);
      EXPECT_TRUE(FreeForOthers(factory));
    }
  }
  EXPECT_EQ(Requests(), 0u);
}

}  // namespace
}  // namespace qv::testing
