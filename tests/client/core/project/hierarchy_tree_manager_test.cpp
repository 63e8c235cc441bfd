#include "client/core/project/hierarchy_tree_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "client/core/project/project_data.h"

namespace {

class Node : public IUnknown {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  std::atomic<ULONG> refs{1};
};

TEST(HierarchyTreeManager, NodesByFolderId) {
  Node first, second, zero, three;
  CBaseHierarchyTreeManager manager;
  EXPECT_EQ(manager.AddNode(1, &first), S_OK);
  EXPECT_EQ(manager.AddNode(1, &second), S_OK);  // the first node stays
  EXPECT_EQ(manager.Node(1).get(), &first);
  EXPECT_EQ(second.refs, 1u);
  manager.AddNode(0, &zero);
  manager.AddNode(3, &three);
  manager.AddNode(4, &second);
  EXPECT_EQ(manager.RemoveNodes(CBstr(u"1,,3")), S_OK);  // the empty piece is folder 0
  EXPECT_FALSE(manager.Contains(1));
  EXPECT_FALSE(manager.Contains(0));
  EXPECT_FALSE(manager.Contains(3));
  EXPECT_TRUE(manager.Contains(4));
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(zero.refs, 1u);
  EXPECT_EQ(manager.RemoveNodes(CBstr(u"99999999999,x")), S_OK);  // no such folders
  EXPECT_TRUE(manager.Contains(4));
}

TEST(HierarchyTreeManager, OnePerKindInTheProjectStore) {
  CProjectData data(CBstr(u""));
  RefPtr<CBaseHierarchyTreeManager> a = data.GetHierarchyTreeManager(1);
  EXPECT_EQ(data.GetHierarchyTreeManager(1).get(), a.get());
  EXPECT_NE(data.GetHierarchyTreeManager(2).get(), a.get());
}

TEST(HierarchyTreeManager, AClosingProjectLetsItsFolderNodesGo) {
  Node node;
  CProjectData data(CBstr(u""));
  RefPtr<CBaseHierarchyTreeManager> tree = data.GetHierarchyTreeManager(42);
  tree->AddNode(1, &node);
  EXPECT_EQ(node.refs, 2u);
  // A node of a folder tree holds its project store: the store drops the
  // nodes when it closes, or neither would ever go.
  data.Shutdown();
  EXPECT_EQ(node.refs, 1u);
  EXPECT_FALSE(tree->Contains(1));
  // Closed: a node or manager still held registers nothing more, and the
  // tree's data is gone.
  EXPECT_EQ(tree->AddNode(2, &node), static_cast<HRESULT>(0x80040000u + 5010));
  EXPECT_FALSE(tree->Contains(2));
  EXPECT_EQ(node.refs, 1u);
  EXPECT_EQ(tree->TreeData([] { return std::make_shared<CHierarchyTreeData>(); }), nullptr);
}

TEST(HierarchyTreeManager, TheTreeDataIsMadeOnce) {
  CBaseHierarchyTreeManager manager;
  int made = 0;
  const auto make = [&made] {
    ++made;
    return std::make_shared<CHierarchyTreeData>();
  };
  const std::shared_ptr<CHierarchyTreeData> first = manager.TreeData(make);
  EXPECT_EQ(manager.TreeData(make), first);
  EXPECT_EQ(made, 1);
}

}  // namespace
