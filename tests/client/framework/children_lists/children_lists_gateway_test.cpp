// The children lists of a factory class through the real transport at the
// loopback gateway, whose project store holds a requirements tree: folder 1
// with the requirements 2 and 4 below it, and 3 below 2. The requirement
// factory lists the children of requirements by RQ_FATHER_ID.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/core/permissions/group_gates.h"
#include "client/core/values/variant_list.h"
#include "client/framework/children_lists/child_filters.h"
#include "client/framework/children_lists/children_lists.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/framework/factory_template/template_child_lists.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "client/idl/hierarchy_list.h"
#include "platform/automation/bstr.h"
#include "platform/com/module_lock.h"
#include "platform/errors/com_error.h"
#include "tests/client/framework/factory_template/factory_class_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/fake_entity.h"
#include "tests/gateway/project_store/store_fixture.h"

namespace qv::testing {
namespace {

// The factory's side of the children lists, as the factory template
// answers it, with the parents the factories were asked for recorded.
class RecordingChildFactory final : public IChildListFactory {
 public:
  explicit RecordingChildFactory(CFactoryTemplateCore& factory) : template_(factory) {}

  HRESULT CreateFactoryForParent(IUnknown* parent, IDispatch** factory) override {
    parents.push_back(parent);
    return template_.CreateFactoryForParent(parent, factory);
  }
  HRESULT CreateChildList(IDispatch* owner, const CBstr& filterText, const std::vector<VARIANT>& keys,
                          const std::vector<bool>& inFilter, bool hierarchical, IList** list) override {
    return template_.CreateChildList(owner, filterText, keys, inFilter, hierarchical, list);
  }
  HRESULT CreateGroupingManager(IGroupingManager** manager) override {
    return template_.CreateGroupingManager(manager);
  }
  std::u16string OwnerIdFieldName() override { return template_.OwnerIdFieldName(); }

  std::vector<IUnknown*> parents;

 private:
  CTemplateChildLists template_;
};

class ChildrenListsAtTheGateway : public FactoryClassAtTheGateway {
 protected:
  // The requirements' parent column may be filtered on, as the caller's
  // own condition on it is, and so may their status.
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = BugFieldRows();
    const Properties filtered{
        {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_IS_CANFILTER", u"Y"}};
    rows.push_back(Field(u"RQ_FATHER_ID", u"REQ", filtered));
    rows.push_back(Field(u"RQ_REQ_STATUS", u"REQ", filtered));
    const Properties column{{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    rows.push_back(Field(u"CY_CYCLE_ID", u"CYCLE", column));
    rows.push_back(Field(u"CY_FOLDER_ID", u"CYCLE", filtered));
    rows.push_back(Field(u"CF_ITEM_ID", u"CYCL_FOLD", column));
    rows.push_back(Field(u"CF_FATHER_ID", u"CYCL_FOLD", filtered));
    rows.push_back(Field(u"CF_ITEM_NAME", u"CYCL_FOLD", column));
    return rows;
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FactoryClassAtTheGateway::SetUp());
    requirements_ = Bound(u"CReqFactory");
    ASSERT_TRUE(requirements_);
    ASSERT_EQ(requirements_->QueryInterface(_ISupportGetChildrenLists::kIid, reinterpret_cast<void**>(&children_)),
              S_OK);
    ASSERT_EQ(requirements_->get_Filter(&filter_), S_OK);
    ASSERT_EQ(CVariantList::CreateList(&parents_), S_OK);
  }

  void TearDown() override {
    parents_.Release();
    filter_.Release();
    children_.Release();
    requirements_.Release();
    FactoryClassAtTheGateway::TearDown();
    testLab_.reset();
  }

  // Adds the requirements of the ids to the parents, as the factory hands
  // them out, or any other object.
  void AddParent(IDispatch* parent) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = parent;
    ASSERT_EQ(parents_->Add(item), S_OK);
  }
  void AddParents(std::initializer_list<LONG> ids) {
    for (const LONG id : ids) {
      CComPtr<IDispatch> parent;
      ASSERT_EQ(requirements_->get_Item(Key(id), &parent), S_OK);
      AddParent(parent.get());
    }
  }

  // The caller's own condition on a column of its filter.
  void PutCondition(const char16_t* column, const char16_t* condition) {
    CComPtr<IQvFilter> filter;
    ASSERT_EQ(filter_->QueryInterface(IID_IQvFilter, reinterpret_cast<void**>(&filter)), S_OK);
    BSTR name = qv::AllocBstr(column);
    BSTR text = qv::AllocBstr(condition);
    const HRESULT hr = filter->put_Filter(name, text);
    SysFreeString(text);
    SysFreeString(name);
    ASSERT_EQ(hr, S_OK);
  }
  std::u16string FilterText() {
    CComPtr<IQvFilter> filter;
    filter_->QueryInterface(IID_IQvFilter, reinterpret_cast<void**>(&filter));
    BSTR text = nullptr;
    filter->get__Text(&text);
    return CBstr(text, false).Str();
  }
  std::u16string Condition(const char16_t* column) {
    CComPtr<IQvFilter> filter;
    filter_->QueryInterface(IID_IQvFilter, reinterpret_cast<void**>(&filter));
    BSTR name = qv::AllocBstr(column);
    BSTR text = nullptr;
    filter->get_Filter(name, &text);
    SysFreeString(name);
    return CBstr(text, false).Str();
  }

  // The children's ids of each list of the answer, in order.
  static std::vector<std::vector<LONG>> Children(IDispatch* answer) {
    std::vector<std::vector<LONG>> lists;
    CComPtr<IList> outer;
    if (!answer || FAILED(answer->QueryInterface(IID_IList, reinterpret_cast<void**>(&outer)))) return lists;
    LONG count = 0;
    outer->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      outer->get_Item(i, &item);
      CComPtr<IList> list;
      if (item.vt == VT_DISPATCH) item.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(&list));
      VariantClear(&item);
      lists.push_back(list ? IdsOf(list.get()) : std::vector<LONG>{-1});
    }
    return lists;
  }

  std::size_t CachedRequirementLists() {
    RefPtr<CProjectData> data;
    EXPECT_EQ(FindProjectDataOfSession(connectionObject_->Link(), data), S_OK);
    return data ? data->CachedListCount(connectionObject_->Link().LinkId(), u"REQ") : 0;
  }

  CComPtr<IBaseFactory3> requirements_;
  CComPtr<_ISupportGetChildrenLists> children_;
  CComPtr<IDispatch> filter_;
  CComPtr<IList> parents_;
  // The answers of the test lab's tables, for the tests that list them.
  std::unique_ptr<gateway::EntityRequests> testLab_;
};

TEST_F(ChildrenListsAtTheGateway, OneGroupedRequestGivesOneListPerParentInTheParentsOrder) {
  AddParents({2, 4, 1});
  const std::size_t fetchesBefore = Sent(u"GetReqValue").size();
  const LONG factoriesBefore = qv::com::ModuleLockCount();
  const std::size_t listsBefore = CachedRequirementLists();

  CComPtr<IDispatch> answer;
  ASSERT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), &answer), S_OK);
  // The grouped request's lists are not kept: nobody would ask for them.
  EXPECT_EQ(CachedRequirementLists(), listsBefore);
  // Requirement 4 has no children: an empty list of its own.
  EXPECT_EQ(Children(answer.get()), (std::vector<std::vector<LONG>>{{3}, {}, {2, 4}}));

  const std::vector<std::u16string> sent = Sent(u"GetReqValue");
  ASSERT_EQ(sent.size(), fetchesBefore + 1);
  EXPECT_NE(sent.back().find(u"2 Or 4 Or 1"), std::u16string::npos);
  EXPECT_NE(EntryOf(sent.back(), u"GROUPING"), u"(none)");
  // The lists, and the factories they keep, go with the answer.
  answer.Release();
  EXPECT_EQ(qv::com::ModuleLockCount(), factoriesBefore);

  // Each list's factory is made for its own parent: the groups' in the
  // answer's order (1, then 2), then requirement 4's for its empty list.
  CComPtr<IFactoryTemplate> self;
  ASSERT_EQ(requirements_->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
  RecordingChildFactory recorder(self->Core());
  ChildListsById lists;
  ASSERT_EQ(GetChildrenListsImpl(recorder, filter_.get(), parents_.get(), lists, &answer), S_OK);
  std::vector<LONG> boundTo;
  for (IUnknown* parent : recorder.parents) {
    CComPtr<IBaseField> entity;
    VARIANT id;
    VariantInit(&id);
    if (parent && SUCCEEDED(parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity)))) {
      entity->get_ID(&id);
    }
    VariantChangeType(&id, &id, 0, VT_I4);
    boundTo.push_back(id.vt == VT_I4 ? id.lVal : -1);
  }
  EXPECT_EQ(boundTo, (std::vector<LONG>{1, 2, 4}));
}

// Requirement 3 (below 2) alone has passed. Keeping the hierarchy, the
// children of 1 hold 2, which did not pass but leads to 3, outside the
// filter; every list, the empty one of 4 too, tells which children matched.
TEST_F(ChildrenListsAtTheGateway, AFilterKeepingTheHierarchyMarksEachChildListsChildrenOutsideTheFilter) {
  using gateway::testing::FilterOf;
  const std::u16string passed = FilterOf(u"RQ_REQ_STATUS", u"Passed");
  struct Case {
    std::u16string text;
    bool hierarchy;
    std::vector<std::vector<LONG>> children;
    std::vector<std::vector<VARIANT_BOOL>> inFilter;
  };
  const Case cases[] = {
      {u"[parent_child_keep_hierarchy]" + passed, true, {{2}, {3}, {}}, {{VARIANT_FALSE}, {VARIANT_TRUE}, {}}},
      {passed, false, {{}, {3}, {}}, {}},
  };
  AddParents({1, 2, 4});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hierarchy ? "keeping" : "not keeping") + " the hierarchy");
    CComPtr<IQvFilter> filter;
    ASSERT_EQ(filter_->QueryInterface(IID_IQvFilter, reinterpret_cast<void**>(&filter)), S_OK);
    BSTR text = qv::AllocBstr(c.text);
    ASSERT_EQ(filter->put__Text(text), S_OK);
    SysFreeString(text);

    CComPtr<IDispatch> answer;
    ASSERT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), &answer), S_OK);
    EXPECT_EQ(Children(answer.get()), c.children);
    CComPtr<IList> outer;
    ASSERT_EQ(answer->QueryInterface(IID_IList, reinterpret_cast<void**>(&outer)), S_OK);
    std::vector<std::vector<VARIANT_BOOL>> flags;
    for (LONG i = 1; i <= 3; ++i) {
      VARIANT item;
      VariantInit(&item);
      ASSERT_EQ(outer->get_Item(i, &item), S_OK);
      CComPtr<IHierarchySupportList> list;
      const HRESULT asked =
          item.pdispVal->QueryInterface(IID_IHierarchySupportList, reinterpret_cast<void**>(&list));
      VariantClear(&item);
      EXPECT_EQ(SUCCEEDED(asked), c.hierarchy) << "list " << i;
      if (!list) continue;
      LONG count = 0;
      ASSERT_EQ(list->get_Count(&count), S_OK);
      std::vector<VARIANT_BOOL> one;
      for (LONG j = 1; j <= count; ++j) {
        VARIANT_BOOL flag = 7;
        EXPECT_EQ(list->get_IsInFilter(j, &flag), S_OK);
        one.push_back(flag);
      }
      flags.push_back(one);
    }
    EXPECT_EQ(flags, c.inFilter);
  }
}

TEST_F(ChildrenListsAtTheGateway, TestSetsAndTestLabFoldersAreListedPerTestLabFolder) {
  // Folder 1 holds folders 2 and 3; test sets 10 and 12 lie in folder 2,
  // 11 in folder 3.
  requests_->Update([](gateway::ProjectStore& store) {
    store.AddTable({u"CYCL_FOLD", u"CF_ITEM_ID",
                    {{u"CF_FATHER_ID", gateway::ColumnType::kNumber}, {u"CF_ITEM_NAME", gateway::ColumnType::kText}},
                    u"", u""});
    store.Insert(u"CYCL_FOLD", 1, {{u"CF_FATHER_ID", u"0"}, {u"CF_ITEM_NAME", u"Root"}});
    store.Insert(u"CYCL_FOLD", 2, {{u"CF_FATHER_ID", u"1"}, {u"CF_ITEM_NAME", u"Nightly"}});
    store.Insert(u"CYCL_FOLD", 3, {{u"CF_FATHER_ID", u"1"}, {u"CF_ITEM_NAME", u"Weekly"}});
    store.AddTable({u"CYCLE", u"CY_CYCLE_ID", {{u"CY_FOLDER_ID", gateway::ColumnType::kNumber}}, u"", u""});
    store.Insert(u"CYCLE", 10, {{u"CY_FOLDER_ID", u"2"}});
    store.Insert(u"CYCLE", 11, {{u"CY_FOLDER_ID", u"3"}});
    store.Insert(u"CYCLE", 12, {{u"CY_FOLDER_ID", u"2"}});
  });
  testLab_ = std::make_unique<gateway::EntityRequests>(
      gateway_, store_,
      std::vector<gateway::FetchFunction>{{u"GetTestSetValue", u"CYCLE"}, {u"GetTestSetFolderValue", u"CYCL_FOLD"}},
      gateway::RowLock{u"alice", u"alice-pc"});
  CComPtr<IBaseFactory3> folders = Bound(u"CTestLabFolderFactory");
  CComPtr<IBaseFactory3> testSets = Bound(u"CTestSetFactory");
  ASSERT_TRUE(folders && testSets);
  for (const LONG id : {3, 1, 2}) {
    CComPtr<IDispatch> folder;
    ASSERT_EQ(folders->get_Item(Key(id), &folder), S_OK);
    AddParent(folder.get());
  }
  CComPtr<IDispatch> filter;
  ASSERT_EQ(testSets->get_Filter(&filter), S_OK);
  CComPtr<_ISupportGetChildrenLists> setsOf;
  ASSERT_EQ(testSets->QueryInterface(_ISupportGetChildrenLists::kIid, reinterpret_cast<void**>(&setsOf)), S_OK);
  CComPtr<IDispatch> answer;
  ASSERT_EQ(setsOf->GetChildrenLists(filter.get(), parents_.get(), &answer), S_OK);
  EXPECT_EQ(Children(answer.get()), (std::vector<std::vector<LONG>>{{11}, {}, {10, 12}}));
  EXPECT_NE(Sent(u"GetTestSetValue").back().find(u"3 Or 1 Or 2"), std::u16string::npos);

  // The folders' own children, by their parent column.
  CComPtr<IDispatch> folderFilter;
  ASSERT_EQ(folders->get_Filter(&folderFilter), S_OK);
  CComPtr<_ISupportGetChildrenLists> foldersOf;
  ASSERT_EQ(folders->QueryInterface(_ISupportGetChildrenLists::kIid, reinterpret_cast<void**>(&foldersOf)), S_OK);
  CComPtr<IDispatch> subfolders;
  ASSERT_EQ(foldersOf->GetChildrenLists(folderFilter.get(), parents_.get(), &subfolders), S_OK);
  EXPECT_EQ(Children(subfolders.get()), (std::vector<std::vector<LONG>>{{}, {2, 3}, {}}));
}

TEST_F(ChildrenListsAtTheGateway, TheCallersConditionOnTheOwnerColumnNarrowsAndStaysItsOwn) {
  ASSERT_NO_FATAL_FAILURE(PutCondition(u"RQ_FATHER_ID", u"1 Or 2"));
  const std::u16string textBefore = FilterText();
  AddParents({2, 3});

  CComPtr<IDispatch> answer;
  ASSERT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), &answer), S_OK);
  EXPECT_EQ(Children(answer.get()), (std::vector<std::vector<LONG>>{{3}, {}}));
  EXPECT_NE(Sent(u"GetReqValue").back().find(u"(1 Or 2) AND (2 Or 3)"), std::u16string::npos);
  // The caller's filter is as it was.
  EXPECT_EQ(Condition(u"RQ_FATHER_ID"), u"1 Or 2");
  EXPECT_EQ(FilterText(), textBefore);

  // The lists, the empty one included, carry the caller's filter text
  // without the parents' ids: read again, they ask for that filter.
  CComPtr<IList> outer;
  ASSERT_EQ(answer->QueryInterface(IID_IList, reinterpret_cast<void**>(&outer)), S_OK);
  VARIANT second;
  VariantInit(&second);
  ASSERT_EQ(outer->get_Item(2, &second), S_OK);
  CComPtr<IFactoryList> empty;
  ASSERT_EQ(second.pdispVal->QueryInterface(IID_IFactoryList, reinterpret_cast<void**>(&empty)), S_OK);
  VariantClear(&second);
  const std::size_t fetchesBefore = Sent(u"GetReqValue").size();
  ASSERT_EQ(empty->Refresh(), S_OK);
  const std::vector<std::u16string> sent = Sent(u"GetReqValue");
  ASSERT_EQ(sent.size(), fetchesBefore + 1);
  EXPECT_NE(sent.back().find(u"1 Or 2"), std::u16string::npos);
  EXPECT_EQ(sent.back().find(u"2 Or 3"), std::u16string::npos);
}

TEST_F(ChildrenListsAtTheGateway, TheIdsAreAddedToTheColumnsConditionAsWritten) {
  // A column with a condition C gets (C) AND (ids); one without, the ids.
  ASSERT_NO_FATAL_FAILURE(PutCondition(u"RQ_FATHER_ID", u"1 Or 2"));
  ASSERT_EQ(CombineFilters(CBstr(u"RQ_FATHER_ID"), CBstr(u"7 Or 12"), filter_.get()), S_OK);
  EXPECT_EQ(Condition(u"RQ_FATHER_ID"), u"(1 Or 2) AND (7 Or 12)");

  CComPtr<IDispatch> fresh;
  ASSERT_EQ(requirements_->get_Filter(&fresh), S_OK);
  filter_ = fresh;
  ASSERT_EQ(CombineFilters(CBstr(u"RQ_FATHER_ID"), CBstr(u"7 Or 12"), filter_.get()), S_OK);
  EXPECT_EQ(Condition(u"RQ_FATHER_ID"), u"7 Or 12");
  EXPECT_EQ(CombineFilters(CBstr(u"RQ_FATHER_ID"), CBstr(u"7"), requirements_.get()), E_NOINTERFACE);
}

TEST_F(ChildrenListsAtTheGateway, AParentListedTwiceGetsItsChildrenTheFirstTimeOnly) {
  AddParents({1, 1});
  CComPtr<IDispatch> answer;
  ASSERT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), &answer), S_OK);
  EXPECT_EQ(Children(answer.get()), (std::vector<std::vector<LONG>>{{2, 4}, {}}));
}

TEST_F(ChildrenListsAtTheGateway, NoParentsGiveAnEmptyAnswerWithoutARequest) {
  const std::size_t fetchesBefore = Sent(u"GetReqValue").size();
  CComPtr<IDispatch> answer;
  ASSERT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), &answer), S_OK);
  EXPECT_EQ(Children(answer.get()), (std::vector<std::vector<LONG>>{}));
  EXPECT_EQ(Sent(u"GetReqValue").size(), fetchesBefore);
}

TEST_F(ChildrenListsAtTheGateway, AGroupOfNoParentFailsTheCallAndLeavesNothingBehind) {
  // A caller's object whose id is written "02": the server selects the
  // children of 2 and names their group "2", which no parent of the call
  // has, while requirement 1's group has already made its list.
  AddParents({1});
  VARIANT id;
  VariantInit(&id);
  CBstr(u"02").CopyToVariant(&id);
  AddParent(CFakeEntity::Make(id).get());
  VariantClear(&id);
  const LONG factoriesBefore = qv::com::ModuleLockCount();
  const std::size_t listsBefore = CachedRequirementLists();

  IDispatch* answer = reinterpret_cast<IDispatch*>(this);
  EXPECT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), &answer), E_NOTIMPL);
  EXPECT_EQ(answer, nullptr);
  // No list, no factory bound to a parent and no grouped list in the cache
  // outlives the call.
  EXPECT_EQ(qv::com::ModuleLockCount(), factoriesBefore);
  EXPECT_EQ(CachedRequirementLists(), listsBefore);

  // It was group "2" that failed, after group "1" had its list made, and
  // before the caller's object was asked for an empty list.
  CComPtr<IFactoryTemplate> self;
  ASSERT_EQ(requirements_->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
  RecordingChildFactory recorder(self->Core());
  ChildListsById lists;
  EXPECT_EQ(GetChildrenListsImpl(recorder, filter_.get(), parents_.get(), lists, &answer), E_NOTIMPL);
  ASSERT_EQ(recorder.parents.size(), 2u);
  EXPECT_NE(recorder.parents[0], nullptr);
  EXPECT_EQ(recorder.parents[1], nullptr);
  EXPECT_TRUE(lists.empty());
  EXPECT_EQ(qv::com::ModuleLockCount(), factoriesBefore);
}

TEST_F(ChildrenListsAtTheGateway, ParentsThatCannotBeListedAreRefusedBeforeAnythingIsSent) {
  AddParents({1});
  const std::size_t afterParents = Sent(u"GetReqValue").size();
  VARIANT id;
  VariantInit(&id);
  CBstr(u"1) OR (1=1").CopyToVariant(&id);
  AddParent(CFakeEntity::Make(id).get());
  VariantClear(&id);

  CComPtr<IDispatch> answer;
  EXPECT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), &answer), E_INVALIDARG);
  EXPECT_EQ(children_->GetChildrenLists(nullptr, parents_.get(), &answer), E_POINTER);
  EXPECT_EQ(children_->GetChildrenLists(filter_.get(), nullptr, &answer), E_POINTER);
  EXPECT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), nullptr), E_POINTER);
  // An object that is no filter of this system.
  EXPECT_EQ(children_->GetChildrenLists(requirements_.get(), parents_.get(), &answer), E_NOINTERFACE);
  EXPECT_FALSE(answer);
  EXPECT_EQ(Sent(u"GetReqValue").size(), afterParents);
}

// A parent of another component whose ID read throws instead of
// answering an HRESULT.
class CThrowingParent : public CFakeEntity {
 public:
  std::function<void()> fault;
  HRESULT get_ID(VARIANT*) override {
    fault();
    return E_UNEXPECTED;
  }
};

TEST_F(ChildrenListsAtTheGateway, AnExceptionOnTheWayIsAnErrorOfTheFactory) {
  struct Fault {
    const char* name;
    std::function<void()> thrown;
    HRESULT expected;
  };
  const Fault faults[] = {
      {"a COM error", [] { throw qv::ComError(E_ACCESSDENIED); }, E_ACCESSDENIED},
      {"anything else", [] { throw std::runtime_error("out of order"); }, static_cast<HRESULT>(0x80041388)},
  };
  AddParents({1});
  CComObject<CThrowingParent>* thrower = nullptr;
  ASSERT_EQ(CComObject<CThrowingParent>::CreateInstance(&thrower), S_OK);
  const CComPtr<IDispatch> parent(static_cast<IBaseField*>(thrower));
  AddParent(parent.get());
  const LONG factoriesBefore = qv::com::ModuleLockCount();
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    thrower->fault = fault.thrown;
    IDispatch* answer = reinterpret_cast<IDispatch*>(this);
    EXPECT_EQ(children_->GetChildrenLists(filter_.get(), parents_.get(), &answer), fault.expected);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(qv::com::ModuleLockCount(), factoriesBefore);
  }
}

TEST_F(ChildrenListsAtTheGateway, AFactoryForNoParentIsNotMade) {
  CComPtr<IFactoryTemplate> self;
  ASSERT_EQ(requirements_->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&self)), S_OK);
  IDispatch* made = reinterpret_cast<IDispatch*>(this);
  EXPECT_EQ(self->Core().CreateFactoryForParent(nullptr, &made), E_NOTIMPL);
  EXPECT_EQ(made, nullptr);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(requirements_->get_Item(Key(1), &parent), S_OK);
  CComPtr<IDispatch> bound;
  ASSERT_EQ(self->Core().CreateFactoryForParent(parent.get(), &bound), S_OK);
  CComPtr<IFactoryTemplate> child;
  ASSERT_EQ(bound->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&child)), S_OK);
  EXPECT_EQ(child->Core().Row().name, u"CReqFactory");
  EXPECT_EQ(child->Core().GetOwnerTypeCode(), 7);
}

}  // namespace
}  // namespace qv::testing
