// Owners, paths and children of tree and child entities against the
// gateway's folder tree: Root (1) holds Child (2), Second (4) and the items
// a, b, c; Child holds Leaf (3).
#include <gtest/gtest.h>

#include "client/framework/subject_tree/tree_node_members.h"
#include "tests/client/framework/key_entities/wrapped_key_entities.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

// Drives the tree-node faces of folder and item entities through get_Path, get_Father, get_Count
// and get_Child, with nodes fetched by id from the factory that owns them. The expected names,
// counts and HRESULTs follow from the small seeded tree, so a change to that tree changes the
// numbers here. Text comes out as a BSTR that the caller frees, while objects are held in CComPtr.
// Failures are checked by code, by empty out slot and by the error text left on the thread, which
// is read right after the call that set it.
constexpr HRESULT kNoNode = static_cast<HRESULT>(0x80040000u + 1023);

class TreeEntities : public WrappedKeyEntities {
 protected:
  static std::u16string NameOf(ISysTreeNode* node) {
    // A failing name becomes the text "(failed)" instead of an assertion, so it shows up as a
    // mismatch in the caller's comparison.
    BSTR name = nullptr;
    if (FAILED(node->get_Name(&name))) return u"(failed)";
    std::u16string text(qv::BstrView(name));
    SysFreeString(name);
    return text;
  }
};

TEST_F(TreeEntities, PathJoinsTheNamesFromTheRoot) {
  struct Case {
    bool item;
    LONG id;
    const char16_t* path;
  };
  // The item flag is needed because the two factories number their rows separately: id 2 is the
  // item b here, while folder 2 is Child.
  const Case cases[] = {{false, 1, u"Root"}, {false, 3, u"Root\\Child\\Leaf"}, {true, 2, u"Root\\b"}};
  for (const Case& c : cases) {
    CComPtr<ISysTreeNode2> node = Node(c.item ? items_.get() : folders_.get(), c.id);
    ASSERT_TRUE(node);
    BSTR path = nullptr;
    EXPECT_EQ(node->get_Path(&path), S_OK) << c.id;
    EXPECT_EQ(qv::BstrView(path), std::u16string_view(c.path));
    SysFreeString(path);
  }
}

// Folders whose parents lead back to themselves (data the server should
// never hold) cannot make a path: the walk up fails instead of climbing
// for ever.
TEST_F(TreeEntities, APathWhoseParentsLoopFails) {
  // The rows make two loops: 5 and 6 are each other's parent, and 7 is its own. Asking for 5 and 7
  // below covers both shapes.
  requests_->Update([](gateway::ProjectStore& store) {
    store.Insert(u"FOLDERS", 5, {{u"FL_PARENT_ID", u"6"}, {u"FL_NAME", u"Here"}});
    store.Insert(u"FOLDERS", 6, {{u"FL_PARENT_ID", u"5"}, {u"FL_NAME", u"There"}});
    store.Insert(u"FOLDERS", 7, {{u"FL_PARENT_ID", u"7"}, {u"FL_NAME", u"Itself"}});
  });
  for (const LONG id : {5, 7}) {
    CComPtr<ISysTreeNode2> node = Node(folders_.get(), id);
    ASSERT_TRUE(node);
    BSTR path = nullptr;
    EXPECT_TRUE(FAILED(node->get_Path(&path))) << id;
    // The slot must still be null after the failure; SysFreeString accepts null, so the call after
    // it does no harm.
    EXPECT_EQ(path, nullptr);
    SysFreeString(path);
  }
  // The walk leaves nothing behind: a sound path still comes out whole.
  CComPtr<ISysTreeNode2> leaf = Node(folders_.get(), 3);
  ASSERT_TRUE(leaf);
  BSTR path = nullptr;
  EXPECT_EQ(leaf->get_Path(&path), S_OK);
  EXPECT_EQ(qv::BstrView(path), std::u16string_view(u"Root\\Child\\Leaf"));
  SysFreeString(path);
}

// The absence of a parent is told in two ways: the entity returns S_FALSE, but the node face
// returns S_OK with a null object. A caller of get_Father must therefore test the pointer, not the
// result.
TEST_F(TreeEntities, TheRootHasNoParent) {
  CComPtr<ISysTreeNode2> root = Node(folders_.get(), 1);
  ASSERT_TRUE(root);
  CComPtr<IDispatch> parent;
  EXPECT_EQ(EntityOf(root.get())->GetParentObject(&parent, nullptr, Link()), S_FALSE);
  EXPECT_FALSE(parent);
  CComPtr<IDispatch> father;
  EXPECT_EQ(root->get_Father(&father), S_OK);
  EXPECT_FALSE(father);
}

TEST_F(TreeEntities, FatherAndNodeIdComeFromTheEntity) {
  CComPtr<ISysTreeNode2> leaf = Node(folders_.get(), 3);
  ASSERT_TRUE(leaf);
  LONG id = 0;
  EXPECT_EQ(leaf->get_NodeID(&id), S_OK);
  EXPECT_EQ(id, 3);
  CComPtr<IDispatch> father;
  ASSERT_EQ(leaf->get_Father(&father), S_OK);
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(father->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(&node)), S_OK);
  EXPECT_EQ(NameOf(node.get()), u"Child");
  EXPECT_EQ(GetNodeIdAsLong(*EntityOf(leaf.get()), nullptr), E_POINTER);
}

// Child indexes start at 1 and run through the folders first, then the items. Root counts 5, from
// two folders and three items; Leaf is left out because it belongs to Child.
TEST_F(TreeEntities, ChildrenOfEachFactoryInTurn) {
  CComPtr<ISysTreeNode2> root = Node(folders_.get(), 1);
  ASSERT_TRUE(root);
  LONG count = 0;
  ASSERT_EQ(root->get_Count(&count), S_OK);
  EXPECT_EQ(count, 5);
  std::vector<std::u16string> names;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IDispatch> child;
    ASSERT_EQ(root->get_Child(i, &child), S_OK);
    CComPtr<ISysTreeNode> node;
    ASSERT_EQ(child->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(&node)), S_OK);
    names.push_back(NameOf(node.get()));
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Child", u"Second", u"a", u"b", u"c"}));
}

TEST_F(TreeEntities, ChildOutsideTheChildrenFails) {
  struct Case {
    const char* what;
    bool item;
    LONG id;
    LONG index;
    HRESULT expected;
    const char16_t* text;
  };
  // Root has five children, so index 6 is just past the end. Index 0 is refused as a bad argument
  // with no error text, and that row comes last so that a text left by the rows before it would
  // show.
  const Case cases[] = {
      {"a folder without children", false, 3, 1, kNoNode, u"Node has no children."},
      {"a leaf item", true, 1, 1, kNoNode, u"Node has no children."},
      {"beyond the last child", false, 1, 6, kNoNode, u"Child node index out of range."},
      {"below 1", false, 1, 0, E_INVALIDARG, u""},
  };
  for (const Case& c : cases) {
    CComPtr<ISysTreeNode2> node = Node(c.item ? items_.get() : folders_.get(), c.id);
    ASSERT_TRUE(node) << c.what;
    CComPtr<IDispatch> child;
    EXPECT_EQ(node->get_Child(c.index, &child), c.expected) << c.what;
    EXPECT_EQ(TakeThreadErrorDescription(), std::u16string(c.text)) << c.what;
    EXPECT_FALSE(child) << c.what;
  }
  CComPtr<ISysTreeNode2> item = Node(items_.get(), 1);
  // Starting at -1 proves that the 0 was written by the call.
  LONG count = -1;
  EXPECT_EQ(item->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace qv::testing
