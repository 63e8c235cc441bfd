// A factory's grouping manager through the real transport: the gateway
// groups the store's rows, the factory's answer reader builds the groups
// through the manager, and the manager finds them in the factory's list
// cache, also after a forced refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/framework/grouping/grouping_levels.h"
#include "client/idl/entity_base.h"
#include "client/idl/grouping.h"
#include "platform/automation/bstr.h"
#include "tests/client/framework/factory/factory_gateway_fixture.h"

namespace qv::testing {
namespace {

class GroupingAtTheGateway : public FactoryAtTheGateway {
 protected:
  void SetUp() override {
    FactoryAtTheGateway::SetUp();
    if (HasFatalFailure()) return;
    // Statuses Open, Fixed, Open, Closed, Open, Fixed; a second column
    // that splits the open ones.
    const char16_t* owners[] = {u"ann", u"bob", u"ann", u"ann", u"bob", u"bob"};
    for (long id = 1; id <= 6; ++id) store_.Update(u"BUG", id, u"BG_USER_01", owners[id - 1]);
  }

  CComPtr<IGroupingManager> NewManager() {
    CComPtr<IDispatch> made;
    EXPECT_EQ(factory_->GetGroupingManager(&made), S_OK);
    CComPtr<IGroupingManager> manager;
    if (made) made.QueryInterface(&manager);
    return manager;
  }

  // A manager whose list the factory keeps in its list cache: the list
  // cache takes grouped lists whose filter text holds "[Filter]", as the
  // text of every filter object does, even one that sets nothing.
  CComPtr<IGroupingManager> NewCachedManager() {
    CComPtr<IGroupingManager> manager = NewManager();
    CComPtr<IDispatch> filter;
    EXPECT_EQ(factory_->NewFilter(&filter), S_OK);
    if (manager) {
      EXPECT_EQ(manager->put_Filter(filter.get()), S_OK);
    }
    return manager;
  }

  static void SetGroup(IGroupingManager* manager, const std::u16string& column, LONG order) {
    BSTR name = qv::AllocBstr(column);
    EXPECT_EQ(manager->put_Group(name, order), S_OK);
    SysFreeString(name);
  }

  static std::vector<CComPtr<IGroupingItem>> Groups(IList* list) {
    std::vector<CComPtr<IGroupingItem>> groups;
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count))) return groups;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      CComPtr<IGroupingItem> group;
      if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IID_IGroupingItem, reinterpret_cast<void**>(&group));
      }
      VariantClear(&item);
      groups.push_back(group);
    }
    return groups;
  }

  // "value=count" of each group, and its sub-groups in brackets.
  static std::u16string Shape(IList* list) {
    std::u16string shape;
    for (const CComPtr<IGroupingItem>& group : Groups(list)) {
      if (!group) return u"(not a group)";
      BSTR value = nullptr;
      LONG count = -1;
      group->get_FieldValue(&value);
      group->get_ItemCount(&count);
      shape += (shape.empty() ? u"" : u" ") + CBstr(value).Str() + u"=" + CBstr(count).Str();
      SysFreeString(value);
      CComPtr<IList> sub;
      EXPECT_EQ(group->get_GroupList(&sub), S_OK);
      if (sub) shape += u"[" + Shape(sub.get()) + u"]";
    }
    return shape;
  }

  // The ids of a list's entities.
  static std::vector<LONG> IdsOf(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count))) return ids;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      CComPtr<IBaseField> entity;
      if (SUCCEEDED(list->get_Item(i, &item)) && item.vt == VT_DISPATCH && item.pdispVal) {
        item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
      }
      VariantClear(&item);
      VARIANT id;
      VariantInit(&id);
      if (entity && SUCCEEDED(entity->get_ID(&id)) && SUCCEEDED(VariantChangeType(&id, &id, 0, VT_I4))) {
        ids.push_back(id.lVal);
      } else {
        ids.push_back(-1);
      }
      VariantClear(&id);
    }
    return ids;
  }

  static std::vector<LONG> ItemsOf(IGroupingItem* group) {
    CComPtr<IList> items;
    EXPECT_EQ(group->get_ItemList(&items), S_OK);
    return IdsOf(items.get());
  }

  // The request text the manager of NewCachedManager sends for the two
  // columns: its filter sets nothing.
  static CBstr RequestText() {
    GroupingLevels levels;
    levels[CBstr(u"BG_STATUS")] = 1;
    levels[CBstr(u"BG_USER_01")] = 2;
    return GroupedRequestText(CBstr(u"[Filter]"), levels);
  }
};

TEST_F(GroupingAtTheGateway, TwoColumnsGroupTheStoresRowsAndEachGroupHoldsItsRows) {
  CComPtr<IGroupingManager> manager = NewManager();
  ASSERT_TRUE(manager);
  SetGroup(manager.get(), u"BG_USER_01", 2);
  SetGroup(manager.get(), u"BG_STATUS", 1);
  // Forced, so the request carries the refresh marker; the groups are
  // still found under the plain request.
  ASSERT_EQ(manager->Refresh(), S_OK);
  ASSERT_EQ(Sent(u"GetBugValue").size(), 1u);
  EXPECT_NE(EntryOf(Sent(u"GetBugValue")[0], u"GROUPING"), u"(none)");

  CComPtr<IList> groups;
  ASSERT_EQ(manager->GroupList(&groups), S_OK);
  ASSERT_TRUE(groups);
  EXPECT_EQ(Shape(groups.get()), u"Closed=1[ann=1] Fixed=2[bob=2] Open=3[ann=2 bob=1]");
  // Refresh already asked; the lists come from the manager.
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);

  CComPtr<IList> items;
  ASSERT_EQ(manager->ItemList(&items), S_OK);
  EXPECT_EQ(IdsOf(items.get()), (std::vector<LONG>{4, 2, 6, 1, 3, 5}));

  const auto top = Groups(groups.get());
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(ItemsOf(top[1].get()), (std::vector<LONG>{2, 6}));
  EXPECT_EQ(ItemsOf(top[2].get()), (std::vector<LONG>{1, 3, 5}));
  CComPtr<IList> open;
  ASSERT_EQ(top[2]->get_GroupList(&open), S_OK);
  const auto byOwner = Groups(open.get());
  ASSERT_EQ(byOwner.size(), 2u);
  EXPECT_EQ(ItemsOf(byOwner[0].get()), (std::vector<LONG>{1, 3}));
  EXPECT_EQ(ItemsOf(byOwner[1].get()), (std::vector<LONG>{5}));
}

TEST_F(GroupingAtTheGateway, AManagerOfACachedListAsksOnlyOnce) {
  CComPtr<IGroupingManager> first = NewCachedManager();
  ASSERT_TRUE(first);
  SetGroup(first.get(), u"BG_STATUS", 1);
  SetGroup(first.get(), u"BG_USER_01", 2);
  CComPtr<IList> groups;
  ASSERT_EQ(first->GroupList(&groups), S_OK);
  EXPECT_EQ(Shape(groups.get()), u"Closed=1[ann=1] Fixed=2[bob=2] Open=3[ann=2 bob=1]");

  // A second manager of the same columns is answered from the list cache,
  // groups included.
  CComPtr<IGroupingManager> second = NewCachedManager();
  ASSERT_TRUE(second);
  SetGroup(second.get(), u"BG_STATUS", 1);
  SetGroup(second.get(), u"BG_USER_01", 2);
  CComPtr<IList> again;
  ASSERT_EQ(second->GroupList(&again), S_OK);
  EXPECT_EQ(Shape(again.get()), u"Closed=1[ann=1] Fixed=2[bob=2] Open=3[ann=2 bob=1]");
  EXPECT_EQ(Sent(u"GetBugValue").size(), 1u);

  // Its items without their groups are fetched again, not answered without
  // groups.
  ASSERT_EQ(factory_->RemoveCachedList(u"GROUPING" + RequestText()), S_OK);
  CComPtr<IGroupingManager> third = NewCachedManager();
  ASSERT_TRUE(third);
  SetGroup(third.get(), u"BG_STATUS", 1);
  SetGroup(third.get(), u"BG_USER_01", 2);
  CComPtr<IList> refetched;
  ASSERT_EQ(third->GroupList(&refetched), S_OK);
  EXPECT_EQ(Shape(refetched.get()), u"Closed=1[ann=1] Fixed=2[bob=2] Open=3[ann=2 bob=1]");
  EXPECT_EQ(Sent(u"GetBugValue").size(), 2u);
}

TEST_F(GroupingAtTheGateway, TheManagerGoingAwayDropsBothCachedLists) {
  CComPtr<IGroupingManager> manager = NewCachedManager();
  ASSERT_TRUE(manager);
  SetGroup(manager.get(), u"BG_STATUS", 1);
  SetGroup(manager.get(), u"BG_USER_01", 2);
  ASSERT_EQ(manager->Refresh(), S_OK);

  const CBstr request = RequestText();
  const CBstr groupsKey = u"GROUPING" + request;
  CComPtr<IList> cached;
  EXPECT_EQ(factory_->GetCachedList(request, &cached), S_OK);
  cached.Release();
  EXPECT_EQ(factory_->GetCachedList(groupsKey, &cached), S_OK);
  cached.Release();

  manager.Release();
  EXPECT_EQ(factory_->GetCachedList(request, &cached), S_FALSE);
  EXPECT_EQ(factory_->GetCachedList(groupsKey, &cached), S_FALSE);
}

// A manager a script kept after its factory went still drops the lists it
// had cached when it goes: a later factory of the owner would find them.
TEST_F(GroupingAtTheGateway, AManagerThatOutlivedItsFactoryDropsBothCachedLists) {
  CComPtr<IGroupingManager> manager = NewCachedManager();
  ASSERT_TRUE(manager);
  SetGroup(manager.get(), u"BG_STATUS", 1);
  SetGroup(manager.get(), u"BG_USER_01", 2);
  ASSERT_EQ(manager->Refresh(), S_OK);
  const CBstr request = RequestText();
  factory_.reset();
  manager.Release();

  factory_ = std::make_unique<TableFactory>(2, u"BUG");
  ASSERT_EQ(factory_->InitializeFactory(2, Key(-1), false, connectionObject_->Link()), S_OK);
  CComPtr<IList> cached;
  EXPECT_EQ(factory_->GetCachedList(request, &cached), S_FALSE);
  EXPECT_EQ(factory_->GetCachedList(u"GROUPING" + request, &cached), S_FALSE);
}

TEST_F(GroupingAtTheGateway, AManagerAfterItsFactoryWentFailsCleanly) {
  CComPtr<IGroupingManager> manager = NewManager();
  ASSERT_TRUE(manager);
  SetGroup(manager.get(), u"BG_STATUS", 1);
  factory_.reset();
  EXPECT_EQ(manager->Refresh(), E_UNEXPECTED);
  CComPtr<IList> groups;
  EXPECT_EQ(manager->GroupList(&groups), E_UNEXPECTED);
}

TEST_F(GroupingAtTheGateway, ATableWhoseListsAreNotGroupedHasNoManager) {
  TableFactory releases(0, u"RELEASES");
  CComPtr<IDispatch> manager;
  EXPECT_EQ(releases.GetGroupingManager(&manager), E_NOTIMPL);
  EXPECT_FALSE(manager);
  EXPECT_EQ(factory_->GetGroupingManager(nullptr), E_POINTER);
}

}  // namespace
}  // namespace qv::testing
