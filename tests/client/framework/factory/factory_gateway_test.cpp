// A factory's list requests through the real transport, answered by the
// gateway from its project store: what the request carries, the server's
// total, groups, items that read what the list brought without asking the
// server again, and what removal and a fetch of "[empty]" never send.
#include <gtest/gtest.h>

#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

using ListAtTheGateway = FactoryAtTheGateway;
using gateway::testing::FilterOf;

TEST_F(ListAtTheGateway, FieldsAndLimitGoTogether) {
  // Without fields only the ids come back, all of them.
  FetchListParams keysOnly(u"", u"");
  ASSERT_EQ(List(u"", keysOnly), S_OK);
  EXPECT_EQ(Ids(keysOnly), (std::vector<LONG>{1, 2, 3, 4, 5, 6}));
  auto sent = Sent(u"GetBugValue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(EntryOf(sent[0], u"FIELDS"), u"(none)");
  EXPECT_EQ(EntryOf(sent[0], u"LIMIT"), u"(none)");
  EXPECT_EQ(EntryOf(sent[0], u"TABLE_NAME"), u"BUG");

  // With fields the caller's limit goes too, also for a filter without one.
  factory_->limit = 2;
  FetchListParams limited(u"", factory_->GetDefaultFieldsText());
  ASSERT_EQ(List(FilterOf(u"BG_STATUS", u"Open"), limited), S_OK);
  EXPECT_EQ(Ids(limited), (std::vector<LONG>{1, 3}));
  // The total counts every match, from the first record.
  EXPECT_EQ(limited.total, 3);
  sent = Sent(u"GetBugValue");
  EXPECT_EQ(EntryOf(sent[1], u"FIELDS"), u"BG_BUG_ID,BG_STATUS,BG_SUMMARY,BG_USER_01");
  EXPECT_EQ(EntryOf(sent[1], u"LIMIT"), u"2");

  // A limit record of the filter is cut out and sent as the limit.
  FetchListParams byFilter(u"", factory_->GetDefaultFieldsText());
  ASSERT_EQ(List(FilterOf(u"BG_STATUS", u"Open OR Fixed", false, u"{\r\nLIMIT:4\r\n}\r\n"), byFilter), S_OK);
  EXPECT_EQ(Ids(byFilter), (std::vector<LONG>{1, 2, 3, 5}));
  EXPECT_EQ(byFilter.total, 5);
  sent = Sent(u"GetBugValue");
  EXPECT_EQ(EntryOf(sent[2], u"LIMIT"), u"4");
  EXPECT_EQ(EntryOf(sent[2], u"IDS").find(u"LIMIT"), std::u16string::npos);
}

TEST_F(ListAtTheGateway, ItemsReadWhatTheListBrought) {
  FetchListParams params(u"", factory_->GetDefaultFieldsText());
  ASSERT_EQ(List(FilterOf(u"BG_STATUS", u"Fixed"), params), S_OK);
  ASSERT_EQ(Ids(params), (std::vector<LONG>{2, 6}));
  for (const VARIANT& key : params.keys) {
    CQvBaseField* item = nullptr;
    ASSERT_EQ(factory_->GetItem(key, &item), S_OK);
    CBstr summary;
    ASSERT_EQ(item->GetFieldString(u"BG_SUMMARY", summary), S_OK);
    EXPECT_EQ(summary.Str(), u"Defect " + CBstr(key.lVal).Str());
  }
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);
}

// Reads each group as its first record, with the level's value and COUNT.
class GroupNames : public IGroupingItemReader {
 public:
  HRESULT ReadGroup(CFrec& answer, const std::map<LONG, CBstr>& fields, IDispatch** item, bool& more) override {
    seen.push_back(answer.Get(fields.at(0)).Str() + u"=" + answer.Get(u"COUNT").Str());
    CComPtr<IList> made;
    CVariantList::CreateList(&made);
    *item = static_cast<IDispatch*>(made.Detach());
    more = answer.ReadRecord() == 1;
    return S_OK;
  }
  std::vector<std::u16string> seen;
};

TEST_F(ListAtTheGateway, AGroupedListIsUnwrappedAndItsGroupsRead) {
  CFrec wrapper;
  wrapper.Add(u"FILTER", FilterOf(u"BG_STATUS", u"Open OR Fixed"));
  wrapper.Add(u"GROUPING", u"{\r\nFIELD:BG_STATUS,\r\nORDER:1,\r\nDIRECTION:0\r\n}\r\n");
  const std::u16string filter = u"GROUPING" + wrapper.WriteText().Str();
  GroupNames groups;
  FetchListParams params(u"", factory_->GetDefaultFieldsText());
  params.grouping = &groups;
  ASSERT_EQ(List(filter, params), S_OK);
  const auto sent = Sent(u"GetBugValue");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(EntryOf(sent[0], u"IDS"), FilterOf(u"BG_STATUS", u"Open OR Fixed"));
  EXPECT_NE(EntryOf(sent[0], u"GROUPING"), u"(none)");
  EXPECT_EQ(groups.seen, (std::vector<std::u16string>{u"Fixed=2", u"Open=3"}));
  // The items come group by group.
  EXPECT_EQ(Ids(params), (std::vector<LONG>{2, 6, 1, 3, 5}));
  CComPtr<IList> cached;
  EXPECT_EQ(factory_->GetCachedList(u"GROUPING" + filter, &cached), S_OK);
}

TEST_F(ListAtTheGateway, WhatSendsNothing) {
  VARIANT keys;
  VariantInit(&keys);
  EXPECT_EQ(factory_->FetchItemArray(u"[empty]", &keys), S_FALSE);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  CComPtr<IDispatch> fresh;
  ASSERT_EQ(factory_->get_Item(none, &fresh), S_OK);
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = fresh.get();
  EXPECT_EQ(factory_->RemoveItems(item, true), S_OK);
  EXPECT_TRUE(factory_->removed.empty());
  EXPECT_EQ(Sent(u"GetBugValue").size(), 0u);

  // "[Filter]" alone fetches every key.
  ASSERT_EQ(factory_->FetchItemArray(u"[Filter]", &keys), S_OK);
  ASSERT_EQ(keys.vt, VT_ARRAY | VT_VARIANT);
  LONG high = -1;
  SafeArrayGetUBound(keys.parray, 1, &high);
  EXPECT_EQ(high, 5);
  VariantClear(&keys);
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);
}

TEST_F(ListAtTheGateway, AHierarchicalListKeepsAncestorsOutsideTheFilter) {
  TableFactory requirements(7, u"REQ");
  requirements.fetch = &IQvServerApi::GetReqValue;
  ASSERT_EQ(requirements.InitializeFactory(7, Key(-1), false, connectionObject_->Link()), S_OK);
  const std::u16string passed = FilterOf(u"RQ_REQ_STATUS", u"Passed");
  struct Case {
    std::u16string filter;
    std::vector<LONG> ids;
    std::vector<bool> inFilter;
  };
  const Case cases[] = {
      {passed, {3}, {true}},
      {u"[Filter][Keep_Hierarchical]" + passed.substr(8), {1, 2, 3}, {false, false, true}},
  };
  for (const Case& c : cases) {
    FetchListParams params(CBstr(c.filter), requirements.GetDefaultFieldsText());
    ASSERT_EQ(requirements.FetchList(params), S_OK);
    EXPECT_EQ(Ids(params), c.ids);
    EXPECT_EQ(params.inFilter, c.inFilter);
    EXPECT_EQ(params.total, 1);
  }
}

TEST_F(ListAtTheGateway, AFilterTheServerCannotReadIsTheCallersError) {
  FetchListParams params(u"", u"");
  const HRESULT hr = List(u"[Filter]{\r\nColumnName:BG_NOPE,\r\nLogicalFilter:1\r\n}\r\n", params);
  EXPECT_EQ(hr, static_cast<HRESULT>(gateway::kBadRequestError));
  EXPECT_TRUE(params.keys.empty());
}

}  // namespace
}  // namespace qv::testing
