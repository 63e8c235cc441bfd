// A factory's list of a filter that keeps the hierarchy, made from what the
// server answered: the parents the answer marks NOT_IN_FILTER are in the
// list as items that did not match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/idl/hierarchy_list.h"
#include "client/idl/list.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

using gateway::testing::FilterOf;

using HierarchyListAtTheGateway = FactoryAtTheGateway;

// Requirements 1 <- 2 <- 3 (and 4 under 1): only 3 has passed.
TEST_F(HierarchyListAtTheGateway, TheParentsKeptForTheHierarchyAreNotInTheFilter) {
  TableFactory requirements(7, u"REQ");
  requirements.fetch = &IQvServerApi::GetReqValue;
  ASSERT_EQ(requirements.InitializeFactory(7, Key(-1), false, connectionObject_->Link()), S_OK);
  const std::u16string filter = u"[Filter][Keep_Hierarchical]" + FilterOf(u"RQ_REQ_STATUS", u"Passed").substr(8);
  FetchListParams params(CBstr(filter), requirements.GetDefaultFieldsText());
  ASSERT_EQ(requirements.FetchList(params), S_OK);

  CComPtr<IList> list;
  ASSERT_EQ(requirements.MakeList(CBstr(filter), &params, &list, true), S_OK);
  CComPtr<IHierarchySupportList> hierarchy;
  ASSERT_EQ(list->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&hierarchy)), S_OK);
  LONG count = 0;
  ASSERT_EQ(hierarchy->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  std::vector<VARIANT_BOOL> flags;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(hierarchy->get_IsInFilter(i, &flag), S_OK);
    flags.push_back(flag);
  }
  EXPECT_EQ(flags, (std::vector<VARIANT_BOOL>{VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE}));
  // The server counted the matches only.
  CComPtr<ISupportTotalCount> total;
  ASSERT_EQ(list->QueryInterface(ISupportTotalCount::kIid, reinterpret_cast<void**>(&total)), S_OK);
  LONG matches = 0;
  EXPECT_EQ(total->get_TotalCount(&matches), S_OK);
  EXPECT_EQ(matches, 1);

  // The same fetch made flat holds the same items, without flags.
  CComPtr<IList> flat;
  ASSERT_EQ(requirements.MakeList(CBstr(filter), &params, &flat), S_OK);
  CComPtr<IHierarchySupportList> none;
  EXPECT_EQ(flat->QueryInterface(IHierarchySupportList::kIid, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  ASSERT_EQ(flat->get_Count(&count), S_OK);
  EXPECT_EQ(count, 3);
}

}  // namespace
}  // namespace qv::testing
