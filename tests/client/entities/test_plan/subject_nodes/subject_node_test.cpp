// The subject nodes over fake test folders: the root "Subject" (id 2,
// path AAAAA) holding A (5, AAAAAAAB) and C (7, AAAAAAAC); A holds B (6).
// Folders and factories answer late-bound, as the entity framework's do;
// the fake project factory's filter records its conditions and answers the
// folders a test chooses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/helpers/tree_node_name.h"
#include "client/core/link/login_info.h"
#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_map.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/test_plan/subject_nodes/subject_node.h"
#include "client/entities/test_plan/subject_nodes/tree_search.h"
#include "client/framework/subject_tree/subject_nodes.h"
#include "client/framework/subject_tree/tree_manager.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/scripted_tree_node.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::subject_nodes::CSubjectNode;
using qv::testing::NumberArg;
using qv::testing::ObjectArg;
using qv::testing::ProductErrorOf;
using qv::testing::ScriptedObject;
using qv::testing::TextOrNullArg;

using Folder = qv::testing::ScriptedTreeNode;

// Puts subject nodes over a small in-memory folder tree and checks what they read from, write to
// and ask of it. The rows hold the tree's data; Add gives each row a scripted folder whose members
// look the row up when called. Node wraps a folder in a subject node through the installed
// creator. Writes and removals are logged in puts and removals without changing the tree, and
// filters log into conditions while answering from filterFinds. A test sets the answer, acts on a
// node and compares the log. Two further tests check the search records and the name rules by
// themselves.
struct Row {
  std::u16string name;
  std::u16string path;
  LONG father;
  std::u16string system;
};

class SubjectNodeTest : public ::testing::Test {
 protected:
  SubjectNodeTest() {
    Add(2, {u"Subject", u"AAAAA", 0, u"S"});
    Add(5, {u"A", u"AAAAAAAB", 2, u"A"});
    Add(7, {u"C", u"AAAAAAAC", 2, u"A"});
    Add(6, {u"B", u"AAAAAAABAAA", 5, u"A"});
    // Every call makes a new filter object, yet all of them write into the one conditions map of
    // the fixture. Entries of an earlier search stay there until a test clears them.
    projectFolders->members[u"Filter"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      CComPtr<ScriptedObject> filter(new ScriptedObject());
      filter->members[u"Filter"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
        conditions[CBstr(args.at(0)).Str()] = CBstr(args.at(1)).Str();
        return S_OK;
      };
      // Order and direction are logged under the column's name with a prefix, so they do not
      // overwrite a condition on the same column.
      filter->members[u"Order"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
        conditions[u"order " + CBstr(args.at(0)).Str()] = CBstr(args.at(1)).Str();
        return S_OK;
      };
      filter->members[u"OrderDirection"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
        conditions[u"direction " + CBstr(args.at(0)).Str()] = CBstr(args.at(1)).Str();
        return S_OK;
      };
      filter->members[u"KeepHierarchical"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
        conditions[u"keep hierarchy"] = args.at(0).vt == VT_BOOL && args.at(0).boolVal == VARIANT_TRUE ? u"yes" : u"no";
        return S_OK;
      };
      // Logs the first and third arguments; the one between them is not checked by any test.
      filter->members[u"SetXFilter"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
        conditions[u"cross " + CBstr(args.at(0)).Str()] = CBstr(args.at(2)).Str();
        return S_OK;
      };
      // The fake applies no condition: it answers the folders in filterFinds whatever was asked.
      // What a search would match is thus the test's choice, and the conditions are checked apart
      // from it.
      filter->members[u"NewList"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
        *result = List(filterFinds);
        return S_OK;
      };
      *result = ObjectArg(filter.get());
      return S_OK;
    };
    // The creator binds the fixture's project factory, so that a node made from a folder can
    // search the whole project through it.
    SetSubjectNodeCreator([this](IDispatch* folder, const CRemApiLinkXPtr& link, IDispatch** node) {
      return CSubjectNode::Create(folder, link, projectFolders.get(), node);
    });
  }
  // The creator captured this fixture, so it must not stay installed once the fixture is gone.
  ~SubjectNodeTest() override { SetSubjectNodeCreator({}); }

  // An id without a folder throws from at(), which exposes a mistake in a test's filterFinds. The
  // local VARIANT gives its reference back after Add; the list lives on with its own.
  VARIANT List(const std::vector<LONG>& ids) {
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    for (LONG id : ids) {
      VARIANT item = ObjectArg(folders.at(id).get());
      list->Add(item);
      VariantClear(&item);
    }
    return ObjectArg(list.get());
  }

  // The map is ordered by id, so children come in id order: the root has 5 at position 1 and 7 at
  // position 2. The check against the id itself keeps a folder from being its own child.
  std::vector<LONG> ChildrenOf(LONG id) {
    std::vector<LONG> children;
    for (const auto& [child, row] : rows) {
      if (row.father == id && child != id) children.push_back(child);
    }
    return children;
  }

  // The members capture the id rather than the row, so a test can change a row after the folder
  // was made and the folder answers with the change. AddItem also calls this during a test to grow
  // the tree.
  void Add(LONG id, Row row) {
    rows[id] = std::move(row);
    CComPtr<Folder> folder(new Folder());
    auto& members = folder->script->members;
    members[u"Name"] = [this, id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = TextOrNullArg(rows.at(id).name);
      return S_OK;
    };
    members[u"NodeID"] = [id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = NumberArg(id);
      return S_OK;
    };
    members[u"Field"] = [this, id](const std::vector<VARIANT>& args, VARIANT* result) {
      const std::u16string column = CBstr(args.at(0)).Str();
      // Two arguments are a write. It is logged as column=value and not applied to the row, so a
      // later read still gives the old content.
      if (args.size() == 2) {
        puts.push_back(column + u"=" + CBstr(args.at(1)).Str());
        return S_OK;
      }
      // Just these five columns can be read. Notes exist for folder 5 alone, the view order is ten
      // times the id, and any other column is refused, so a node that reads something else fails
      // its test.
      const Row& row = rows.at(id);
      if (column == u"AL_ABSOLUTE_PATH") *result = TextOrNullArg(row.path);
      else if (column == u"AL_FATHER_ID") *result = NumberArg(row.father);
      else if (column == u"AL_SYSTEM") *result = TextOrNullArg(row.system);
      else if (column == u"AL_MEMO") *result = TextOrNullArg(id == 5 ? u"Notes" : u"");
      else if (column == u"AL_VIEW_ORDER") *result = NumberArg(id * 10);
      else return E_INVALIDARG;
      return S_OK;
    };
    // The root's row names father 0, for which no folder exists, so asking folder 2 for its father
    // throws. A node over the root has to answer that question by itself.
    members[u"Father"] = [this, id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = ObjectArg(folders.at(rows.at(id).father).get());
      return S_OK;
    };
    members[u"Child"] = [this, id](const std::vector<VARIANT>& args, VARIANT* result) {
      const std::vector<LONG> children = ChildrenOf(id);
      const LONG index = args.at(0).lVal;
      // Positions count from 1, and one past the end is refused. There is no check below 1:
      // position 0 would throw from at(), so the node must refuse it before asking the folder.
      if (index > static_cast<LONG>(children.size())) return E_INVALIDARG;
      *result = ObjectArg(folders.at(children.at(index - 1)).get());
      return S_OK;
    };
    members[u"NewList"] = [this, id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = List(ChildrenOf(id));
      return S_OK;
    };
    members[u"Post"] = [this, id](const std::vector<VARIANT>&, VARIANT*) {
      puts.push_back(u"post " + CBstr(id).Str());
      return S_OK;
    };
    CComPtr<ScriptedObject> children(new ScriptedObject());
    children->members[u"NewList"] = [this, id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = List(ChildrenOf(id));
      return S_OK;
    };
    children->members[u"AddItem"] = [this, id](const std::vector<VARIANT>& args, VARIANT* result) {
      // A new folder is asked for with a null item, not with a name; the name is written as a
      // field afterwards.
      EXPECT_EQ(args.at(0).vt, VT_NULL);
      // Four rows give the first new folder the id 104. Rows are never taken out, so later ids do
      // not repeat.
      const LONG made = 100 + static_cast<LONG>(rows.size());
      Add(made, {u"", u"", id, u"A"});
      *result = ObjectArg(folders.at(made).get());
      return S_OK;
    };
    for (const char16_t* removal : {u"RemoveItem", u"RemoveItemAndMoveTestsToUnattached"}) {
      // The captured pointer is to a string literal, which outlives the folders. The removal is
      // only logged, with the member's name and the folder's id, so a test can tell the two kinds
      // apart and still use the folder.
      children->members[removal] = [this, removal](const std::vector<VARIANT>& args, VARIANT*) {
        EXPECT_EQ(args.at(0).vt, VT_I4);
        removals.push_back(std::u16string(removal) + u" " + CBstr(args.at(0).lVal).Str());
        return S_OK;
      };
    }
    // Its filter is the fake project factory's, which records the conditions.
    children->members[u"Filter"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
      return projectFolders->members.at(u"Filter")(args, result);
    };
    // The capture holds a reference to the child factory and keeps it alive for as long as the
    // folder has this member.
    members[u"TestFolderFactory"] = [children](const std::vector<VARIANT>&, VARIANT* result) {
      *result = ObjectArg(children.get());
      return S_OK;
    };
    folders[id] = folder;
  }

  // Each call makes a separate node, even for the same folder. State kept in a node, such as its
  // test filter, is not seen through a second one. On failure the result is null.
  CComPtr<ISysTreeNode> Node(LONG id) {
    CComPtr<IDispatch> node;
    EXPECT_EQ(CreateSubjectNode(folders.at(id).get(), link, &node), S_OK);
    CComPtr<ISysTreeNode> view;
    if (node) node->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&view));
    return view;
  }

  static LONG IdOf(IDispatch* node) {
    // The answer for no node or no tree view. It differs from the ids used here, including the 0
    // of the system root.
    LONG id = -100;
    CComPtr<ISysTreeNode> view;
    if (node && SUCCEEDED(node->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&view)))) {
      view->get_NodeID(&id);
    }
    return id;
  }

  // Before the link, which the searching test points at it.
  qv::testing::FakeServerApi fake;
  CRemApiLinkXPtr link;
  std::map<LONG, Row> rows;
  std::map<LONG, CComPtr<Folder>> folders;
  CComPtr<ScriptedObject> projectFolders{new ScriptedObject()};
  std::map<std::u16string, std::u16string> conditions;
  std::vector<LONG> filterFinds;
  std::vector<std::u16string> puts;
  std::vector<std::u16string> removals;
};

TEST_F(SubjectNodeTest, ANodeNeedsAFolderWithItsTreeViewAndChildFactory) {
  CComPtr<IDispatch> node;
  EXPECT_EQ(CSubjectNode::Create(nullptr, link, nullptr, &node), E_INVALIDARG);
  // This object has a child factory but is no tree node, so the refusal can only come from the
  // missing tree view.
  CComPtr<ScriptedObject> plain(new ScriptedObject());
  plain->members[u"TestFolderFactory"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
    *result = ObjectArg(projectFolders.get());
    return S_OK;
  };
  EXPECT_EQ(CSubjectNode::Create(plain.get(), link, nullptr, &node), E_INVALIDARG);
  EXPECT_EQ(node.get(), nullptr);
  // The opposite case: a real folder of the tree that has lost its child factory.
  folders.at(5)->script->members.erase(u"TestFolderFactory");
  EXPECT_EQ(CSubjectNode::Create(folders.at(5).get(), link, nullptr, &node), E_INVALIDARG);
}

TEST_F(SubjectNodeTest, NodeAnswersFromItsFolder) {
  CComPtr<ISysTreeNode> node = Node(5);
  BSTR name = nullptr;
  ASSERT_EQ(node->get_Name(&name), S_OK);
  EXPECT_EQ(CBstr(name, false).Str(), u"A");
  LONG count = 0;
  EXPECT_EQ(node->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  short depth = 0;
  EXPECT_EQ(node->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 2);
  CComPtr<IList> list;
  ASSERT_EQ(Node(2)->NewList(&list), S_OK);
  LONG listed = 0;
  list->get_Count(&listed);
  ASSERT_EQ(listed, 2);
  VARIANT second;
  VariantInit(&second);
  // List positions count from 1 as well, so the second item is C with id 7.
  list->get_Item(2, &second);
  EXPECT_EQ(IdOf(second.pdispVal), 7);
  VariantClear(&second);
  ASSERT_EQ(node->put_Name(CBstr(u"A2")), S_OK);
  // The name is stored in AL_DESCRIPTION. The log has no post after it: setting the name alone
  // does not save the folder.
  EXPECT_EQ(puts, std::vector<std::u16string>{u"AL_DESCRIPTION=A2"});
}

TEST_F(SubjectNodeTest, AttributeFollowsTheSystemColumn) {
  const struct {
    std::u16string system;
    HRESULT hr;
    LONG attribute;
  } cases[] = {{u"S", S_OK, 0}, {u"R", S_OK, 1}, {u"C", S_OK, 2}, {u"A", S_OK, 3}, {u"X", S_FALSE, 0}, {u"", S_FALSE, 0}};
  for (const auto& c : cases) {
    rows.at(5).system = c.system;
    LONG attribute = -1;
    EXPECT_EQ(Node(5)->get_Attribute(&attribute), c.hr) << std::string(c.system.begin(), c.system.end());
    EXPECT_EQ(attribute, c.attribute);
  }
}

TEST_F(SubjectNodeTest, ChildBelowOneIsOutOfRangeEvenWithChildren) {
  CComPtr<IDispatch> child;
  const HRESULT hr = Node(2)->get_Child(0, &child);
  // The root does have two children here, so the refusal comes from the index and not from an
  // empty folder.
  EXPECT_EQ(ProductErrorOf(hr), std::make_pair(1023u, std::u16string(u"Child node index out of range.")));
  EXPECT_EQ(child.get(), nullptr);
  ASSERT_EQ(Node(2)->get_Child(2, &child), S_OK);
  EXPECT_EQ(IdOf(child.get()), 7);
}

TEST_F(SubjectNodeTest, TheRootsFatherIsTheSystemRootBoundToIt) {
  CComPtr<IDispatch> father;
  ASSERT_EQ(Node(6)->get_Father(&father), S_OK);
  EXPECT_EQ(IdOf(father.get()), 5);
  CComPtr<IDispatch> system;
  ASSERT_EQ(Node(2)->get_Father(&system), S_OK);
  CComPtr<ISysTreeNode> top;
  ASSERT_EQ(system->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&top)), S_OK);
  // The system root has no folder behind it: it is a node with id 0 whose single child is the
  // Subject folder it was reached from.
  EXPECT_EQ(IdOf(system.get()), 0);
  LONG count = 0;
  top->get_Count(&count);
  EXPECT_EQ(count, 1);
  CComPtr<IDispatch> root;
  ASSERT_EQ(top->get_Child(1, &root), S_OK);
  EXPECT_EQ(IdOf(root.get()), 2);
  CComPtr<IDispatch> none;
  // HRESULT_CODE keeps the low 16 bits, the product's error number: 1023 for a child out of range
  // and 1022 for asking the topmost node for its father.
  EXPECT_EQ(HRESULT_CODE(top->get_Child(2, &none)), 1023);
  EXPECT_EQ(HRESULT_CODE(top->get_Father(&none)), 1022);
  CComPtr<IDispatch> byName;
  // Both searches on the system root ignore case, and FindChildren also ignores the blanks around
  // the name.
  ASSERT_EQ(top->FindChildNode(CBstr(u"sUBJECT"), &byName), S_OK);
  EXPECT_EQ(IdOf(byName.get()), 2);
  CComPtr<IList> found;
  ASSERT_EQ(top->FindChildren(CBstr(u"  SuBjEcT "), VARIANT_FALSE, CBstr(), &found), S_OK);
  LONG listed = 0;
  found->get_Count(&listed);
  EXPECT_EQ(listed, 1);
  // The name of the system root cannot be changed; the call says so with S_FALSE, which still
  // counts as success.
  EXPECT_EQ(top->put_Name(CBstr(u"x")), S_FALSE);
}

TEST_F(SubjectNodeTest, FindChildNodeSendsTheNameAsOneExactValue) {
  filterFinds = {6};
  CComPtr<IDispatch> node;
  // The name is the four characters a, backslash, quote, b. It is sent inside quotes with a
  // backslash before each of the two special ones, eight characters in all, so that the filter
  // reads it as one value and not as an expression.
  ASSERT_EQ(Node(2)->FindChildNode(CBstr(u"a\\\"b"), &node), S_OK);
  EXPECT_EQ(IdOf(node.get()), 6);
  // Whole maps are compared, so an additional condition would fail too. The path pattern takes in
  // everything below AAAAA, the id condition leaves out the node itself, and the order by path
  // comes with a direction.
  const std::map<std::u16string, std::u16string> expected{
      {u"AL_DESCRIPTION", u"\"a\\\\\\\"b\""},
      {u"AL_FATHER_ID", u">=0"},
      {u"AL_ABSOLUTE_PATH", u"AAAAA*"},
      {u"AL_ITEM_ID", u"<> 2"},
      {u"order AL_ABSOLUTE_PATH", u"1"},
      {u"direction AL_ABSOLUTE_PATH", u"1"}};
  EXPECT_EQ(conditions, expected);
  EXPECT_EQ(Node(2)->FindChildNode(CBstr(), &node), E_INVALIDARG);
}

TEST_F(SubjectNodeTest, FindChildNodePrefersTheNearestFolder) {
  const struct {
    std::vector<LONG> finds;
    LONG found;
  } cases[] = {{{6, 5}, 5}, {{5, 6}, 5}, {{6}, 6}};
  for (const auto& c : cases) {
    filterFinds = c.finds;
    CComPtr<IDispatch> node;
    ASSERT_EQ(Node(2)->FindChildNode(CBstr(u"x"), &node), S_OK);
    EXPECT_EQ(IdOf(node.get()), c.found);
  }
  filterFinds = {};
  CComPtr<IDispatch> node;
  // No match is an error here, with the number used for a child out of range, and not S_FALSE with
  // an empty result.
  EXPECT_EQ(HRESULT_CODE(Node(2)->FindChildNode(CBstr(u"x"), &node)), 1023);
}

TEST_F(SubjectNodeTest, AddNodeMakesNamesAndPostsAChildFolder) {
  CComPtr<IDispatch> node;
  ASSERT_EQ(Node(5)->AddNode(CBstr(u"New"), &node), S_OK);
  // The name has to be written before the post, or the folder would be saved without one.
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0], u"AL_DESCRIPTION=New");
  EXPECT_EQ(puts[1].substr(0, 5), u"post ");
  // The id after the five characters of the word post and its blank must be that of the returned
  // node: it was the new child that was posted, not its father.
  EXPECT_EQ(IdOf(node.get()), std::stol(std::string(puts[1].begin() + 5, puts[1].end())));
}

TEST_F(SubjectNodeTest, RemoveNodeFindsTheChildAndKeepsItsTestsUnlessAsked) {
  CComPtr<ISysTreeNode> root = Node(2);
  EXPECT_EQ(root->RemoveNode(NumberArg(2)), S_OK);  // the second child, not folder 2
  // A name is looked up through the filter, so the fake has to be told which folder it finds. The
  // number above needed no search.
  filterFinds = {5};
  VARIANT name = TextOrNullArg(u"A");
  EXPECT_EQ(root->RemoveNode(name), S_OK);
  VariantClear(&name);
  VARIANT object = ObjectArg(folders.at(5).get());
  CComPtr<ISubjectNode> node;
  ASSERT_EQ(root->QueryInterface(ISubjectNode::kIid, reinterpret_cast<void**>(&node)), S_OK);
  // Only VARIANT_TRUE deletes the tests: 1 moves them.
  EXPECT_EQ(node->RemoveSubjectNode(object, 1), S_OK);
  EXPECT_EQ(node->RemoveSubjectNode(object, VARIANT_TRUE), S_OK);
  VariantClear(&object);
  EXPECT_EQ(removals, (std::vector<std::u16string>{u"RemoveItemAndMoveTestsToUnattached 7",
                                                   u"RemoveItemAndMoveTestsToUnattached 5",
                                                   u"RemoveItemAndMoveTestsToUnattached 5", u"RemoveItem 5"}));
  VARIANT nothing;
  VariantInit(&nothing);
  // A reference to another VARIANT that points nowhere must be refused before it is followed.
  nothing.vt = VT_BYREF | VT_VARIANT;
  nothing.pvarVal = nullptr;
  EXPECT_EQ(root->RemoveNode(nothing), E_INVALIDARG);
}

// The subject-node faces: the folder's description (S_FALSE when empty)
// and place, written through its fields.
TEST_F(SubjectNodeTest, TheSubjectNodeFaceShowsTheFoldersDescriptionAndPlace) {
  CComPtr<ISubjectNode> a;
  ASSERT_EQ(Node(5)->QueryInterface(ISubjectNode::kIid, reinterpret_cast<void**>(&a)), S_OK);
  BSTR text = nullptr;
  EXPECT_EQ(a->get_Description(&text), S_OK);
  EXPECT_EQ(CBstr(text, false).Str(), u"Notes");
  CComPtr<ISubjectNode> c;
  ASSERT_EQ(Node(7)->QueryInterface(ISubjectNode::kIid, reinterpret_cast<void**>(&c)), S_OK);
  // The first string is already released by its wrapper, so the pointer is reset before it is used
  // for the next result.
  text = nullptr;
  EXPECT_EQ(c->get_Description(&text), S_FALSE);
  EXPECT_EQ(CBstr(text, false).Str(), u"");
  LONG order = 0;
  EXPECT_EQ(c->get_ViewOrder(&order), S_OK);
  EXPECT_EQ(order, 70);
  EXPECT_EQ(c->put_Description(CBstr(u"New notes")), S_OK);
  EXPECT_EQ(c->put_ViewOrder(3), S_OK);
  // Both writes reach the folder's fields and neither is followed by a post, as with the name.
  EXPECT_EQ(puts, (std::vector<std::u16string>{u"AL_MEMO=New notes", u"AL_VIEW_ORDER=3"}));
}

// With a test filter a node lists only the sub-folders with tests of the
// filter (keeping the folders on the way down to them), takes its children
// by index from that list and looks for a name only among them. The filter
// is the node's own: the nodes it hands out start without one.
TEST_F(SubjectNodeTest, ATestFilterNarrowsTheListsOfItsOwnNode) {
  CComPtr<ISubjectNode2> root;
  ASSERT_EQ(Node(2)->QueryInterface(ISubjectNode2::kIid, reinterpret_cast<void**>(&root)), S_OK);
  ASSERT_EQ(root->put_TestFilter(CBstr(u"[TS_NAME]Login")), S_OK);
  BSTR kept = nullptr;
  EXPECT_EQ(root->get_TestFilter(&kept), S_OK);
  EXPECT_EQ(CBstr(kept, false).Str(), u"[TS_NAME]Login");

  // The fake does not apply the filter, so the test states what it lets through: C, but not A.
  filterFinds = {7};
  CComPtr<IList> list;
  ASSERT_EQ(root->NewList(&list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(conditions[u"keep hierarchy"], u"yes");
  // Listing asks for the direct children with the exact father id 2, where a search by name takes
  // any father and limits the path instead.
  EXPECT_EQ(conditions[u"AL_FATHER_ID"], u"2");
  EXPECT_EQ(conditions[u"cross ALL_LIST-TEST"], u"[TS_NAME]Login");

  CComPtr<IDispatch> child;
  ASSERT_EQ(root->get_Child(1, &child), S_OK);
  // Without the filter the first child would be A (5), so the index is counted in the filtered
  // list. Position 2 exists in the tree but is out of range here.
  EXPECT_EQ(IdOf(child.get()), 7);
  CComPtr<IDispatch> beyond;
  EXPECT_EQ(ProductErrorOf(root->get_Child(2, &beyond)),
            std::make_pair(1023u, std::u16string(u"Child node index out of range.")));

  // The listing above left the same cross condition in the map. Without clearing it, the check
  // below would pass even if the search by name sent none.
  conditions.clear();
  CComPtr<IDispatch> found;
  ASSERT_EQ(root->FindChildNode(CBstr(u"C"), &found), S_OK);
  EXPECT_EQ(conditions[u"cross ALL_LIST-TEST"], u"[TS_NAME]Login");

  CComPtr<ISubjectNode2> handedOut;
  ASSERT_EQ(child->QueryInterface(ISubjectNode2::kIid, reinterpret_cast<void**>(&handedOut)), S_OK);
  BSTR none = nullptr;
  EXPECT_EQ(handedOut->get_TestFilter(&none), S_OK);
  EXPECT_EQ(CBstr(none, false).Str(), u"");
}

TEST_F(SubjectNodeTest, MoveRefusesRootsAndVirtualTargets) {
  CComPtr<ISysTreeNode> root = Node(2);
  // Move is called on the class itself. The cast is valid because Node gets its nodes from
  // CSubjectNode::Create.
  auto* rootNode = static_cast<CSubjectNode*>(static_cast<ISysTreeNode*>(root.get()));
  EXPECT_EQ(ProductErrorOf(rootNode->Move(NumberArg(5))),
            std::make_pair(6100u, std::u16string(u"Move is not allowed because father is a <Main Root>  node.")));
  CComPtr<ISysTreeNode> b = Node(6);
  auto* bNode = static_cast<CSubjectNode*>(static_cast<ISysTreeNode*>(b.get()));
  // Negative ids are refused as targets with the same number as a move of the root.
  for (LONG target : {-1, -2}) EXPECT_EQ(HRESULT_CODE(bNode->Move(NumberArg(target))), 6100);
  // Checked before the allowed move: the refusals came before any field was written, so no
  // half-done move is left behind.
  EXPECT_TRUE(puts.empty());
  EXPECT_EQ(bNode->Move(NumberArg(7)), S_OK);
  // The new father is written first and the folder posted after it. Unlike a change of name, a
  // move is saved at once.
  EXPECT_EQ(puts, (std::vector<std::u16string>{u"AL_FATHER_ID=7", u"post 6"}));
}

TEST_F(SubjectNodeTest, TheSubjectTreeManagerHandsOutTheseNodes) {
  // The manager fetches a folder by its id, so this member takes 6 as an id, where Child takes a
  // position.
  projectFolders->members[u"Item"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
    *result = ObjectArg(folders.at(args.at(0).lVal).get());
    return S_OK;
  };
  qv::subject_nodes::InstallSubjectNodes();
  CComPtr<IDispatch> manager;
  ASSERT_EQ(CTreeManager::Create(projectFolders.get(), link, &manager), S_OK);
  const VARIANT id = NumberArg(6);
  VARIANT node;
  VariantInit(&node);
  // The id is passed as a span over one local VARIANT, which therefore has to outlive the call.
  ASSERT_EQ(qv::com::GetProperty(manager.get(), u"NodeById", &node, std::span<const VARIANT>(&id, 1)), S_OK);
  ASSERT_EQ(node.vt, VT_DISPATCH);
  CComPtr<IDispatch> father;
  CComPtr<ISysTreeNode> view;
  ASSERT_EQ(node.pdispVal->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&view)), S_OK);
  ASSERT_EQ(view->get_Father(&father), S_OK);
  EXPECT_EQ(IdOf(father.get()), 5);
  VariantClear(&node);
}

TEST_F(SubjectNodeTest, FindChildrenAsksTheServerBelowTheNode) {
  // The search goes to the server itself, unlike the other tests, so the link needs a server, a
  // login, a session and the project data attached under the session's key.
  link.SetServer(&fake);
  link.NewContext();
  link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"alice"), CBstr(), 0, 0,
                                                           CBstr(), CBstr(), CBstr(), CBstr());
  link.Context()->userSession =
      std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"DEMO"),
                                       CBstr(u"Plan"), CBstr(), CBstr(u"8"), CBstr(), 0, CBstr());
  const CBstr projectKey = link.Context()->userSession.Get()->ProjectKey();
  RefPtr<CProjectData> project = AttachProjectData(projectKey, CBstr(u"alice"), CBstr());
  std::u16string sent;
  std::u16string answer;
  // The handler refers to the two local texts, so it sees each new answer set below, but it must
  // not be called after this test's body has ended, as the fake lives longer.
  QV_FAKE_SERVER_ON(fake, TreeSearch, [&](BSTR request, BSTR* out) {
    sent = std::u16string(qv::BstrView(request));
    *out = qv::AllocBstr(answer);
    return S_OK;
  });
  CComPtr<IList> list;
  // An empty answer from the server means nothing was found: S_FALSE and no list, not an empty
  // list.
  EXPECT_EQ(Node(5)->FindChildren(CBstr(u"b"), VARIANT_FALSE, CBstr(), &list), S_FALSE);
  EXPECT_EQ(list.get(), nullptr);
  CFrec request{CBstr(sent)};
  request.ReadRecord();
  // Four fields are sent when there is no filter and no request for tests; the optional ones are
  // left out rather than sent empty.
  EXPECT_EQ(request.GetCount(), 4);
  EXPECT_EQ(request.Get(u"ID").Str(), u"5");
  EXPECT_EQ(request.Get(u"EXACT_MATCH").Str(), u"N");
  CFrec found;
  found.AddString(u"IDS", CBstr(u"6"));
  answer = found.WriteText().Str();
  ASSERT_EQ(Node(5)->FindChildren(CBstr(u"b"), VARIANT_TRUE, CBstr(), &list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 1);  // the fake child factory lists A's one child
  // Emptied so that the null check after FindTests speaks about that call and not about this list.
  list = nullptr;
  // The tests below: the same search asking for tests; none found is
  // S_FALSE and no list.
  answer.clear();
  CComPtr<ISubjectNode> a;
  ASSERT_EQ(Node(5)->QueryInterface(ISubjectNode::kIid, reinterpret_cast<void**>(&a)), S_OK);
  EXPECT_EQ(a->FindTests(CBstr(u"log"), VARIANT_FALSE, CBstr(), &list), S_FALSE);
  EXPECT_EQ(list.get(), nullptr);
  CFrec tests{CBstr(sent)};
  tests.ReadRecord();
  EXPECT_EQ(tests.Get(u"TESTS").Str(), u"Y");
  EXPECT_EQ(tests.Get(u"ID").Str(), u"5");
  // The exact search, by name through the late-bound face the value
  // conversion uses.
  VARIANT exactList;
  VariantInit(&exactList);
  VARIANT pattern = TextOrNullArg(u"B");
  // The answer is still empty, so the call may return S_FALSE, which SUCCEEDED accepts. What
  // counts is the request it sent.
  EXPECT_TRUE(SUCCEEDED(qv::com::CallMethod(a.get(), u"FindChildrenExact", {&pattern, 1}, &exactList)));
  VariantClear(&pattern);
  VariantClear(&exactList);
  CFrec exact{CBstr(sent)};
  exact.ReadRecord();
  EXPECT_EQ(exact.Get(u"EXACT_MATCH").Str(), u"Y");
  DetachProjectData(projectKey, CBstr(u"alice"), link.LinkId());
}

TEST(TreeSearchTest, RequestAndIdsShape) {
  using qv::subject_nodes::TreeSearchRecord;
  // The third value is the match of case and the fourth the exact match, which is why the record
  // shows N for the one and Y for the other.
  CFrec exact(TreeSearchRecord({5, CBstr(u"ab"), false, true, CBstr(), false}));
  exact.ReadRecord();
  EXPECT_EQ(exact.GetCount(), 4);
  EXPECT_EQ(exact.Get(u"EXACT_MATCH").Str(), u"Y");
  EXPECT_EQ(exact.Get(u"MATCH_CASE").Str(), u"N");
  CFrec tests(TreeSearchRecord({5, CBstr(u"ab"), true, false, CBstr(u"[TS_NAME]"), true}));
  tests.ReadRecord();
  EXPECT_EQ(tests.Get(u"FILTER").Str(), u"[TS_NAME]");
  EXPECT_EQ(tests.Get(u"TESTS").Str(), u"Y");
  // A list is digits with commas between them and nothing else: the empty text, the text with
  // brackets and even a blank after a comma are refused.
  for (const auto& [ids, fine] : std::vector<std::pair<std::u16string, bool>>{
           {u"1,2,3", true}, {u"7", true}, {u"", false}, {u"1) OR (1=1", false}, {u"1, 2", false}}) {
    EXPECT_EQ(qv::subject_nodes::IsIdList(CBstr(ids)), fine);
  }
}

}  // namespace

namespace {

// A code of 0 in the table stands for an accepted name. Each case also gives the text the name
// must have afterwards, because the check trims its argument in place.
TEST(TreeNodeNameTest, TrimsAndRefusesEmptyAndReservedCharacters) {
  const struct {
    std::u16string name;
    bool allowBackslash;
    unsigned code;
    std::u16string message;
    std::u16string kept;
  } cases[] = {
      {u"  ", false, 1305, u"Invalid  name. Empty name is not allowed", u""},
      {u"A*B", false, 1305, u"The characters \\^* are not allowed.", u"A*B"},
      {u"a\\b", false, 1305, u"The characters \\^* are not allowed.", u"a\\b"},
      {u"a\\b", true, 0, u"", u"a\\b"},
      {u"a^b", true, 1305, u"The characters ^* are not allowed.", u"a^b"},
      {u"  word\t", false, 0, u"", u"word"},
  };
  for (const auto& c : cases) {
    CBstr name(c.name);
    // The two checks differ in the backslash: one refuses it and lists it in the message, the
    // other lets it through and names just the remaining two characters.
    const HRESULT hr = c.allowBackslash ? CTreeNodeName::ValidateAllowingBackslash(name, true)
                                        : CTreeNodeName::Validate(name);
    if (c.code == 0) {
      EXPECT_EQ(hr, S_OK);
    } else {
      EXPECT_EQ(qv::testing::ProductErrorOf(hr), std::make_pair(c.code, c.message));
    }
    // Compared for refused names too: blanks alone are trimmed to nothing before the refusal,
    // while A*B comes back unchanged and is not stripped of the forbidden character.
    EXPECT_EQ(name.Str(), c.kept);
  }
}

}  // namespace
