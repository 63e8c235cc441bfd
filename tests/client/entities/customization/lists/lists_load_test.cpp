// Loading the "Lists" section: the trees, their order and flags, the
// collection's look-ups and what ends a list's tree.
#include "tests/client/entities/customization/lists/lists_fixture.h"

namespace qv::testing {
namespace {

TEST_F(ListsTest, LoadsTreesInViewOrderWithTheirFlags) {
  Load(StatusLists());
  const auto status = List(u"status");
  ASSERT_TRUE(status);
  const auto root = Root(status.get());
  EXPECT_EQ(NameOf(root.get()), u"Status");
  // Loaded as Open, Closed, New: kept in name order.
  EXPECT_EQ(ChildNames(root.get()), (std::vector<std::u16string>{u"Closed", u"New", u"Open"}));
  const auto closed = Find(status.get(), Text(u"CLOSED"));
  ASSERT_TRUE(closed);
  EXPECT_EQ(IdOf(closed.get()), 5);
  VARIANT_BOOL readOnly = VARIANT_FALSE, canAdd = VARIANT_FALSE, updated = VARIANT_TRUE;
  closed->get_ReadOnly(&readOnly);
  closed->get_CanAddChild(&canAdd);
  closed->get_Updated(&updated);
  EXPECT_EQ(readOnly, VARIANT_TRUE);  // "R"
  EXPECT_EQ(canAdd, VARIANT_TRUE);
  EXPECT_EQ(updated, VARIANT_FALSE);
  LONG order = 0;
  closed->get_Order(&order);
  EXPECT_EQ(order, 10000);
  // The system letter as its character code: S for the list, R for Closed.
  BSTR type = nullptr;
  status->get_Type(&type);
  EXPECT_EQ(std::u16string(BstrView(type)), u"83");
  SysFreeString(type);
  closed->get_Type(&type);
  EXPECT_EQ(std::u16string(BstrView(type)), u"82");
  SysFreeString(type);
  // Found by number, the root too; the subtree is in place.
  const auto reopened = Find(status.get(), Number(4));
  ASSERT_TRUE(reopened);
  EXPECT_EQ(NameOf(reopened.get()), u"Reopened");
  CComPtr<IDispatch> father;
  reopened->get_Father(&father);
  EXPECT_EQ(NameOf(Node(father.get()).get()), u"Open");
  EXPECT_TRUE(Find(status.get(), Number(1)));
  EXPECT_FALSE(Find(status.get(), Number(99)));

  const auto priority = List(u"Priority");
  const auto priorityRoot = Root(priority.get());
  VARIANT_BOOL flag = VARIANT_FALSE;
  priority->get_IsTemplate(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  priorityRoot->get_IsHideInCust(&flag);
  EXPECT_EQ(flag, VARIANT_TRUE);
  VARIANT_BOOL changed = VARIANT_TRUE;
  EXPECT_EQ(Lists()->IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(Lists()->Digest().Str(), u"d1");
}

TEST_F(ListsTest, ARecordWhoseFatherIsOffThePathEndsTheTree) {
  ListRows list{1, u"Broken"};
  // "Orphan" names a father that comes later: it and all after it are left.
  list.nodes = {{2, 1, u"First"}, {3, 7, u"Orphan"}, {7, 1, u"Late"}};
  Load({list, ListRows{20, u"Next"}});
  const auto broken = List(u"Broken");
  EXPECT_EQ(ChildNames(Root(broken.get()).get()), (std::vector<std::u16string>{u"First"}));
  EXPECT_FALSE(Find(broken.get(), Number(7)));
  EXPECT_TRUE(List(u"Next"));
}

TEST_F(ListsTest, ADuplicateChildFailsTheLoadWithoutBeingRegistered) {
  ListRows list{1, u"Twice"};
  list.nodes = {{2, 1, u"Same"}, {3, 1, u"Same"}};
  const HRESULT hr = Lists()->LoadFromSection(ListsSection({list}));
  EXPECT_EQ(HRESULT_CODE(hr), 1080u);
  const auto twice = List(u"Twice");
  ASSERT_TRUE(twice);
  EXPECT_EQ(IdOf(Find(twice.get(), Text(u"Same")).get()), 2);
  // The refused node is in no index.
  EXPECT_FALSE(Find(twice.get(), Number(3)));
}

TEST_F(ListsTest, SectionTextsThatHoldNoRecord) {
  Load(StatusLists());
  for (const std::u16string text : {u"", u"no record"}) {
    const HRESULT hr = Lists()->LoadFromSection(CBstr(text));
    EXPECT_EQ(ProductErrorOf(hr), (std::pair<unsigned, std::u16string>{5000u, u"Unexpected empty parameter."}));
    LONG count = -1;
    Lists()->get_Count(&count);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(ListsTest, CollectionLookUps) {
  Load(StatusLists());
  CComPtr<IDispatch> list;
  // An existing name comes back as it is; blanks are no name.
  BSTR name = SysAllocString(u" status ");
  EXPECT_EQ(Lists()->AddList(name, &list), S_OK);
  SysFreeString(name);
  EXPECT_EQ(list.get(), static_cast<IDispatch*>(List(u"Status").get()));
  list.Release();
  name = SysAllocString(u"   ");
  EXPECT_EQ(Lists()->AddList(name, &list), E_INVALIDARG);
  VARIANT_BOOL exists = VARIANT_TRUE;
  EXPECT_EQ(Lists()->get_IsListExist(name, &exists), E_INVALIDARG);
  SysFreeString(name);
  // Removing: the list is marked, seen by Count, ListByCount and
  // IsListExist, not by List of its name; an unknown name changes nothing.
  name = SysAllocString(u"Priority");
  EXPECT_EQ(Lists()->RemoveList(name), S_OK);
  EXPECT_EQ(Lists()->get_IsListExist(name, &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  SysFreeString(name);
  name = SysAllocString(u"Nothing");
  EXPECT_EQ(Lists()->RemoveList(name), S_OK);
  SysFreeString(name);
  LONG count = 0;
  Lists()->get_Count(&count);
  EXPECT_EQ(count, 2);
  VARIANT key = Text(u"Priority");
  const HRESULT missing = Lists()->get_List(key, &list);
  VariantClear(&key);
  EXPECT_EQ(ProductErrorOf(missing),
            (std::pair<unsigned, std::u16string>{1002u, u"The specified customization list doesn't exist."}));
  // By number: the list holding the node, deleted lists included.
  EXPECT_EQ(Lists()->get_List(Number(12), &list), S_OK);
  list.Release();
  EXPECT_EQ(HRESULT_CODE(Lists()->get_List(Number(99), &list)), 1002u);
  EXPECT_EQ(Lists()->get_ListByCount(2, &list), S_OK);
  list.Release();
  for (const LONG index : {0, 3}) EXPECT_EQ(Lists()->get_ListByCount(index, &list), E_INVALIDARG);
  VARIANT wrong;
  VariantInit(&wrong);
  wrong.vt = VT_R8;
  EXPECT_EQ(Lists()->get_List(wrong, &list), E_INVALIDARG);
  // AddList of the removed name revives it; its nodes stay deleted.
  name = SysAllocString(u"priority");
  EXPECT_EQ(Lists()->AddList(name, &list), S_OK);
  SysFreeString(name);
  const auto priority = List(u"Priority");
  ASSERT_TRUE(priority);
  VARIANT_BOOL deleted = VARIANT_TRUE;
  priority->get_Deleted(&deleted);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  Find(priority.get(), Text(u"High"))->get_Deleted(&deleted);
  EXPECT_EQ(deleted, VARIANT_TRUE);
}

TEST_F(ListsTest, TreeNodeFaceOfANode) {
  Load(StatusLists());
  const auto root = Root(List(u"Status").get());
  CComPtr<ISysTreeNode> tree;
  ASSERT_EQ(root->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&tree)), S_OK);
  CComPtr<IDispatch> child;
  EXPECT_EQ(tree->get_Child(1, &child), S_OK);
  EXPECT_EQ(NameOf(Node(child.get()).get()), u"Closed");
  child.Release();
  EXPECT_EQ(ProductErrorOf(tree->get_Child(4, &child)),
            (std::pair<unsigned, std::u16string>{1023u, u"Child node index out of range."}));
  EXPECT_EQ(tree->get_Child(0, &child), E_INVALIDARG);
  const auto leaf = Find(List(u"Status").get(), Text(u"New"));
  CComPtr<ISysTreeNode> leafTree;
  leaf->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&leafTree));
  EXPECT_EQ(ProductErrorOf(leafTree->get_Child(1, &child)),
            (std::pair<unsigned, std::u16string>{1023u, u"Node has no children."}));
  short depth = -1;
  tree->get_DepthType(&depth);
  EXPECT_EQ(depth, 2);  // Open has a child
  leafTree->get_DepthType(&depth);
  EXPECT_EQ(depth, 0);
  LONG id = 0;
  tree->get_NodeID(&id);
  EXPECT_EQ(id, 1);
}

}  // namespace
}  // namespace qv::testing
