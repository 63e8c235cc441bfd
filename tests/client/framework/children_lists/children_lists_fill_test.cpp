// The split of a grouped answer into one list per group, and the answer of
// one list per parent, over a grouping manager that hands out fixed groups
// and children and a factory that records what it is asked to make.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/framework/children_lists/children_lists.h"
#include "client/framework/lists/create_list.h"
#include "client/idl/grouping.h"
#include "tests/client/framework/lists/list_fakes.h"
#include "tests/client/support/fake_entity.h"

namespace qv::testing {
namespace {

CComPtr<IDispatch> EntityWithId(const char16_t* id) {
  VARIANT v;
  VariantInit(&v);
  CBstr(id).CopyToVariant(&v);
  CComPtr<IDispatch> entity = CFakeEntity::Make(v);
  VariantClear(&v);
  return entity;
}

void Append(IList* list, IDispatch* object) {
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = object;
  EXPECT_EQ(list->Add(item), S_OK);
}

// One group of the answer: its value, and its children's place in the
// grouped list.
class FakeGroup : public CComObjectRootEx<CComMultiThreadModel>,
                  public IDispatchImpl<IGroupingItem>,
                  public _IGroupingItemInternal {
 public:
  QV_INTERFACE_MAP_BEGIN(FakeGroup)
    QV_INTERFACE(IGroupingItem)
    QV_INTERFACE_AS(IDispatch, IGroupingItem)
    QV_INTERFACE(_IGroupingItemInternal)
  QV_INTERFACE_MAP_END()

  static CComPtr<IDispatch> Make(const char16_t* value, LONG first, LONG count) {
    CComObject<FakeGroup>* made = nullptr;
    if (FAILED(CComObject<FakeGroup>::CreateInstance(&made)) || !made) return {};
    made->value_ = CBstr(value);
    made->first_ = first;
    made->count_ = count;
    CComPtr<IDispatch> group;
    made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&group));
    return group;
  }

  HRESULT get_FieldName(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_FieldValue(BSTR* pVal) override {
    *pVal = value_.AllocSysString();
    return S_OK;
  }
  HRESULT get_ItemCount(LONG* pVal) override {
    *pVal = count_;
    return S_OK;
  }
  HRESULT get_ItemList(IList**) override { return E_NOTIMPL; }
  HRESULT get_GroupList(IList**) override { return E_NOTIMPL; }
  HRESULT get_FirstItemIndex(LONG* pVal) override {
    *pVal = first_;
    return S_OK;
  }

 private:
  CBstr value_;
  LONG first_ = 1;
  LONG count_ = 0;
};

// A grouping manager whose answer is already there: the groups and the
// grouped children (entities whose ids are the children's keys).
class FakeGrouping : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IGroupingManager> {
 public:
  QV_INTERFACE_MAP_BEGIN(FakeGrouping)
    QV_INTERFACE(IGroupingManager)
    QV_INTERFACE_AS(IDispatch, IGroupingManager)
  QV_INTERFACE_MAP_END()

  static CComObject<FakeGrouping>* Make() {
    CComObject<FakeGrouping>* made = nullptr;
    if (FAILED(CComObject<FakeGrouping>::CreateInstance(&made)) || !made) return nullptr;
    made->AddRef();
    CVariantList::CreateList(&made->groups);
    CVariantList::CreateList(&made->items);
    return made;
  }

  // Appends a group of children with these ids.
  void Group(const char16_t* value, std::initializer_list<const char16_t*> children) {
    LONG count = 0;
    items->get_Count(&count);
    Append(groups.get(), FakeGroup::Make(value, count + 1, static_cast<LONG>(children.size())).get());
    for (const char16_t* child : children) {
      Append(items.get(), EntityWithId(child).get());
      ids.push_back(child);
    }
  }
  // The grouped children as the list of a filter that keeps the hierarchy,
  // with these in-filter flags (however many).
  void KeepFlags(const std::vector<bool>& flags) {
    std::vector<VARIANT> keys;
    for (const std::u16string& id : ids) keys.push_back(TextArg(id.c_str()));
    items.Release();
    EXPECT_EQ(CreateList(FactoryListSite{}, CBstr(u"[Filter][Keep_Hierarchical]"),
                         FactoryListOwner{std::make_shared<RecordingItemSource>(), nullptr}, keys, flags, true, true,
                         &items, -1),
              S_OK);
    for (VARIANT& key : keys) VariantClear(&key);
  }

  HRESULT get_Filter(IDispatch**) override { return E_NOTIMPL; }
  HRESULT put_Filter(IDispatch*) override { return E_NOTIMPL; }
  HRESULT get_Group(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT put_Group(BSTR, LONG) override { return E_NOTIMPL; }
  HRESULT GroupList(IList** pVal) override { return groups.CopyTo(pVal); }
  HRESULT ItemList(IList** pVal) override { return items.CopyTo(pVal); }
  HRESULT Refresh() override { return E_NOTIMPL; }
  HRESULT Clear() override { return E_NOTIMPL; }
  HRESULT IsClear(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT get_Text(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_Text(BSTR) override { return E_NOTIMPL; }

  CComPtr<IList> groups;
  CComPtr<IList> items;
  std::vector<std::u16string> ids;
};

// The children's factory: a factory for a parent is the parent's id text
// (as a fake entity), a list records what it was made of.
class RecordingFactory final : public IChildListFactory {
 public:
  struct Made {
    std::u16string owner;
    std::vector<std::u16string> keys;
    std::vector<bool> inFilter;
    bool hierarchical = false;
    const IList* list = nullptr;  // compared only
  };

  HRESULT CreateFactoryForParent(IUnknown* parent, IDispatch** factory) override {
    CComPtr<IBaseField> entity;
    if (!parent || FAILED(parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) {
      return E_NOTIMPL;
    }
    VARIANT id;
    VariantInit(&id);
    entity->get_ID(&id);
    const std::u16string text = CBstr::FromVariant(id);
    VariantClear(&id);
    *factory = EntityWithId((u"factory of " + text).c_str()).Detach();
    return S_OK;
  }
  HRESULT CreateChildList(IDispatch* owner, const CBstr& filterText, const std::vector<VARIANT>& keys,
                          const std::vector<bool>& inFilter, bool hierarchical, IList** list) override {
    Made made;
    CComPtr<IBaseField> entity;
    owner->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    VARIANT id;
    VariantInit(&id);
    entity->get_ID(&id);
    made.owner = CBstr::FromVariant(id);
    VariantClear(&id);
    for (const VARIANT& key : keys) made.keys.push_back(CBstr::FromVariant(key));
    made.inFilter = inFilter;
    made.hierarchical = hierarchical;
    EXPECT_EQ(filterText, u"[Filter]{given}");
    const HRESULT hr = CVariantList::CreateList(list);
    made.list = *list;
    lists.push_back(std::move(made));
    return hr;
  }
  HRESULT CreateGroupingManager(IGroupingManager**) override { return E_NOTIMPL; }
  std::u16string OwnerIdFieldName() override { return u"RQ_FATHER_ID"; }

  std::vector<Made> lists;
};

class FillChildrenListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grouping_ = FakeGrouping::Make();
    ASSERT_NE(grouping_, nullptr);
    ASSERT_EQ(CVariantList::CreateList(&parents_), S_OK);
  }
  void TearDown() override {
    if (grouping_) grouping_->Release();
  }

  void Parents(std::initializer_list<const char16_t*> ids) {
    for (const char16_t* id : ids) Append(parents_.get(), EntityWithId(id).get());
  }
  HRESULT Fill(bool hierarchical = false) {
    return FillChildrenLists(factory_, grouping_, parents_.get(), CBstr(u"[Filter]{given}"), hierarchical, lists_,
                             byId_);
  }

  CComObject<FakeGrouping>* grouping_ = nullptr;
  CComPtr<IList> parents_;
  RecordingFactory factory_;
  ChildListsById lists_;
  ItemsById byId_;
};

TEST_F(FillChildrenListsTest, EachGroupGetsAListOwnedByAFactoryOfItsParentMatchedInAnyCase) {
  Parents({u"a7", u"B8", u"c9"});
  grouping_->Group(u"A7", {u"11", u"12"});
  grouping_->Group(u"b8", {});
  grouping_->Group(u"c9", {u"13"});
  ASSERT_EQ(Fill(), S_OK);
  ASSERT_EQ(factory_.lists.size(), 3u);
  EXPECT_EQ(factory_.lists[0].owner, u"factory of a7");
  EXPECT_EQ(factory_.lists[0].keys, (std::vector<std::u16string>{u"11", u"12"}));
  // A group without children still gets its list.
  EXPECT_EQ(factory_.lists[1].owner, u"factory of B8");
  EXPECT_TRUE(factory_.lists[1].keys.empty());
  EXPECT_EQ(factory_.lists[2].keys, (std::vector<std::u16string>{u"13"}));
  for (const RecordingFactory::Made& made : factory_.lists) {
    EXPECT_FALSE(made.hierarchical);
    EXPECT_TRUE(made.inFilter.empty());
  }
  // Stored under the groups' values, found in any case; the parents let go.
  EXPECT_EQ(lists_.size(), 3u);
  EXPECT_TRUE(lists_.count(u"a7"));
  EXPECT_TRUE(byId_.empty());
}

// The flags of a group are the grouped list's at the group's positions;
// where the grouped list cannot tell (it keeps no flags, or not one per
// child), no group claims any and its list answers that it cannot tell.
TEST_F(FillChildrenListsTest, AHierarchicalRequestCarriesTheFlagsOfTheGroupsPositions) {
  struct Case {
    const char* what;
    bool hierarchical;
    bool flagged;
    std::vector<bool> flags;
    std::vector<bool> first;
    std::vector<bool> second;
  };
  const Case cases[] = {
      {"one flag per child", true, true, {true, false, true, false}, {true, false, true}, {false}},
      {"flags out of step", true, true, {true, false, true}, {}, {}},
      {"a grouped list without flags", true, false, {}, {}, {}},
      {"no hierarchy asked", false, true, {true, false, true, false}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    parents_.Release();
    factory_.lists.clear();
    lists_.clear();
    SetUp();
    Parents({u"1", u"2"});
    grouping_->Group(u"1", {u"11", u"12", u"13"});
    grouping_->Group(u"2", {u"14"});
    if (c.flagged) grouping_->KeepFlags(c.flags);
    ASSERT_EQ(Fill(c.hierarchical), S_OK);
    ASSERT_EQ(factory_.lists.size(), 2u);
    EXPECT_EQ(factory_.lists[0].keys, (std::vector<std::u16string>{u"11", u"12", u"13"}));
    EXPECT_EQ(factory_.lists[0].inFilter, c.first);
    EXPECT_EQ(factory_.lists[1].inFilter, c.second);
    EXPECT_EQ(factory_.lists[0].hierarchical, c.hierarchical);
  }
}

TEST_F(FillChildrenListsTest, GroupsOfEqualValuesInAnyCaseKeepTheLaterList) {
  Parents({u"x"});
  grouping_->Group(u"x", {u"11"});
  grouping_->Group(u"X", {u"12"});
  ASSERT_EQ(Fill(), S_OK);
  ASSERT_EQ(lists_.size(), 1u);
  ASSERT_EQ(factory_.lists.size(), 2u);
  EXPECT_EQ(lists_.begin()->second.get(), factory_.lists[1].list);
}

TEST_F(FillChildrenListsTest, NoGroupsStoreNothing) {
  Parents({u"1"});
  ASSERT_EQ(Fill(), S_OK);
  EXPECT_TRUE(lists_.empty());
  EXPECT_TRUE(byId_.empty());
}

TEST_F(FillChildrenListsTest, AGroupOfNoParentStopsAtItWithE_NOTIMPL) {
  Parents({u"1"});
  grouping_->Group(u"1", {u"11"});
  grouping_->Group(u"5", {u"12"});
  grouping_->Group(u"1", {u"13"});
  EXPECT_EQ(Fill(), E_NOTIMPL);
  // What came before stays for the caller to drop; nothing after is made.
  EXPECT_EQ(factory_.lists.size(), 1u);
  EXPECT_EQ(lists_.size(), 1u);
}

}  // namespace
}  // namespace qv::testing
