// Changing list nodes in memory: adding, naming, deleting, moving, and the
// change records the commit sends.
#include <set>
#include <string>
#include <thread>

#include "client/core/helpers/tree_node_name.h"
#include "client/core/link/login_info.h"
#include "client/core/link/remote_context.h"
#include "client/core/link/server_link.h"
#include "tests/client/entities/customization/lists/lists_fixture.h"

namespace qv::testing {
namespace {

using Error = std::pair<unsigned, std::u16string>;

// Edits list trees in memory and compares Changes(), the records a commit would send. Each test
// loads the same lists, works on nodes through their interfaces, and checks both the tree and the
// records. A record reads list/id:deleted:name, then a letter, the father's id and the order, so
// "Status/-3:N:Very:A:-2:" is a new node under new node -2. Loaded nodes have positive ids; new
// ones count down from -2. Sibling names may not repeat, so the numbered names, such as a0 and b0,
// keep bulk additions from clashing.
std::u16string Numbered(char16_t prefix, int i) {
  const std::string digits = std::to_string(i);
  return prefix + std::u16string(digits.begin(), digits.end());
}

TEST_F(ListsTest, NewNodesTakeTheCollectionsTemporaryNumbers) {
  Load(StatusLists());
  const auto status = List(u"Status");
  const auto root = Root(status.get());
  // AddChild trims the name, so the blanks at both ends are gone when it is read back.
  const auto urgent = Add(root.get(), u"  Urgent ");
  ASSERT_TRUE(urgent);
  EXPECT_EQ(IdOf(urgent.get()), -2);
  EXPECT_EQ(NameOf(urgent.get()), u"Urgent");
  EXPECT_EQ(IdOf(Add(urgent.get(), u"Very").get()), -3);
  // New lists' roots draw from the same numbers.
  CComPtr<IDispatch> list;
  BSTR name = SysAllocString(u"Severity");
  ASSERT_EQ(Lists()->AddList(name, &list), S_OK);
  // The string stays the caller's, so it is freed here after AddList has returned.
  SysFreeString(name);
  EXPECT_EQ(IdOf(Root(List(u"Severity").get()).get()), -4);
  // The child names its father by the temporary number -2, as that node has no other id yet. The
  // new list's root has father 0.
  EXPECT_EQ(Changes(), (std::vector<std::u16string>{u"Status/-2:N:Urgent:A:1:", u"Status/-3:N:Very:A:-2:",
                                                     u"Severity/-4:N:Severity:A:0:"}));
}

TEST_F(ListsTest, NumbersAreNeverSharedAcrossThreads) {
  Load(StatusLists());
  const auto root = Root(List(u"Status").get());
  // Each thread fills only its own vector, so the test needs no lock; the results are read after
  // the join.
  std::vector<LONG> numbers[2];
  std::thread other([&] {
    for (int i = 0; i < 200; ++i) numbers[1].push_back(IdOf(Add(root.get(), Numbered(u'b', i)).get()));
  });
  for (int i = 0; i < 200; ++i) numbers[0].push_back(IdOf(Add(root.get(), Numbered(u'a', i)).get()));
  other.join();
  std::set<LONG> all(numbers[0].begin(), numbers[0].end());
  all.insert(numbers[1].begin(), numbers[1].end());
  // A set drops duplicates, so a single shared number would leave fewer than 400.
  EXPECT_EQ(all.size(), 400u);
  // The last element is the greatest: numbering starts at -2 and goes down from there, whichever
  // thread comes first.
  EXPECT_EQ(*all.rbegin(), -2);
}

TEST_F(ListsTest, AddChildRefusals) {
  Load(StatusLists());
  const auto root = Root(List(u"Status").get());
  struct Case {
    std::u16string name;
    Error error;
  } cases[] = {
      {u"open", {1080u, u"Multiple nodes with the same name."}},
      {u"   ", {1305u, u"Invalid  name. Empty name is not allowed"}},
      {u"a\\b", {1305u, u"The characters \\^* are not allowed."}},
      {u"a*b", {1305u, u"The characters \\^* are not allowed."}},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a code left by the previous one cannot pass for this result.
    HRESULT hr = S_OK;
    EXPECT_FALSE(Add(root.get(), c.name, &hr)) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(ProductErrorOf(hr), c.error);
  }
  // Where the site allows slashes only ^ and * are refused.
  CBstr backslash(u"a\\b");
  EXPECT_EQ(CTreeNodeName::ValidateAllowingBackslash(backslash, true), S_OK);
  CBstr caret(u"a^b");
  EXPECT_EQ(ProductErrorOf(CTreeNodeName::ValidateAllowingBackslash(caret, true)),
            (Error{1305u, u"The characters ^* are not allowed."}));
}

TEST_F(ListsTest, TheSiteDecidesWhetherNamesMayHoldBackslashes) {
  Load(StatusLists());
  // Fetched once, before any link is bound. Each round's setting still applies to it, so the rule
  // is looked up when a child is added and not when the node is fetched.
  const auto root = Root(List(u"Status").get());
  struct Case {
    const char16_t* setting;
    const char16_t* name;
    bool allowed;
  } cases[] = {{u"Y", u"a\\b", true}, {u"y", u"c\\d", true}, {u"N", u"e\\f", false}};
  // The names differ because accepted ones stay in the tree, and a repeated name would be refused
  // as a duplicate. The lower-case "y" counts as yes.
  for (const auto& [setting, text, allowed] : cases) {
    CFrec params;
    params.Add(u"PARAM_NAME", u"ALLOW_SLASHES_IN_CUSTOMIZATION_LISTS");
    params.Add(u"PARAM_VALUE", setting);
    CRemApiLinkXPtr link;
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"ann"), CBstr(), 0, 0,
                                                             params.WriteText(), CBstr(), CBstr(), CBstr());
    section_->Bind(link);
    HRESULT hr = S_OK;
    const std::u16string name(text);
    EXPECT_EQ(static_cast<bool>(Add(root.get(), name, &hr)), allowed) << std::string(name.begin(), name.end());
    if (!allowed) {
      EXPECT_EQ(ProductErrorOf(hr), (Error{1305u, u"The characters \\^* are not allowed."}));
    }
  }
  // Puts back an empty link, so the section does not keep the last round's context.
  section_->Bind(CRemApiLinkXPtr());
}

TEST_F(ListsTest, DeletingMarksTheSubtreeAndReviving) {
  Load(StatusLists());
  const auto status = List(u"Status");
  const auto root = Root(status.get());
  const auto open = Find(status.get(), Text(u"Open"));
  const auto reopened = Find(status.get(), Text(u"Reopened"));
  VARIANT key = Text(u"OPEN");
  // The key "OPEN" finds Open, so removal by name ignores case too.
  ASSERT_EQ(root->RemoveChild(key), S_OK);
  VariantClear(&key);
  VARIANT_BOOL deleted = VARIANT_FALSE;
  // Reopened was never named in the call; it is marked because it lies under Open.
  reopened->get_Deleted(&deleted);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  // A deleted node refuses changes.
  BSTR name = SysAllocString(u"Other");
  EXPECT_EQ(ProductErrorOf(open->put_Name(name)), (Error{6002u, u"Cannot perform actions on deleted node."}));
  SysFreeString(name);
  EXPECT_EQ(ProductErrorOf(open->put_Order(1)), (Error{6002u, u"Cannot perform actions on deleted nodes."}));
  // Reopened cannot be brought back by itself while its father Open is still deleted.
  EXPECT_EQ(ProductErrorOf(reopened->put_Deleted(VARIANT_FALSE)), (Error{1002u, u"Illegal action performed."}));
  HRESULT hr = S_OK;
  EXPECT_FALSE(Add(open.get(), u"Child", &hr));
  EXPECT_EQ(ProductErrorOf(hr), (Error{1002u, u"Cannot add a child to the previously deleted node"}));
  // AddChild of its name revives the same node; its children stay deleted.
  const auto revived = Add(root.get(), u"Open");
  // The old id 3 and not a new negative number, which proves that the node was revived and not
  // made again.
  EXPECT_EQ(IdOf(revived.get()), 3);
  reopened->get_Deleted(&deleted);
  EXPECT_EQ(deleted, VARIANT_TRUE);
  // Open goes out as not deleted, while Reopened below it still carries Y. The root has a record
  // of its own here, which it does not get from a plain AddChild.
  EXPECT_EQ(Changes(), (std::vector<std::u16string>{u"Status/1:N:Status:S:0:", u"Status/3:N:Open:A:1:",
                                                     u"Status/4:Y:Reopened:A:3:"}));
}

TEST_F(ListsTest, ANewNodeDeletedBeforeTheCommitIsNotSent) {
  Load(StatusLists());
  const auto root = Root(List(u"Status").get());
  const auto urgent = Add(root.get(), u"Urgent");
  Add(urgent.get(), u"Very");
  // Deleting the new father takes its new child with it, so neither of them leaves a record.
  ASSERT_EQ(urgent->put_Deleted(VARIANT_TRUE), S_OK);
  // Starts as true, so the check below passes only if IsChanged really writes false.
  VARIANT_BOOL changed = VARIANT_TRUE;
  Lists()->IsChanged(&changed);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_TRUE(Changes().empty());
}

TEST_F(ListsTest, RemoveChildOfANodeObjectMarksOnlyThatChild) {
  Load(StatusLists());
  const auto status = List(u"Status");
  const auto root = Root(status.get());
  const auto open = Find(status.get(), Text(u"Open"));
  // A node elsewhere that carries a child's name is not this node's child.
  const auto stray = Add(open.get(), u"New");
  VARIANT key = Object(stray.get());
  // Succeeds although nothing is removed, so the return code does not tell whether the node was a
  // child.
  EXPECT_EQ(root->RemoveChild(key), S_OK);
  VariantClear(&key);
  VARIANT_BOOL deleted = VARIANT_TRUE;
  stray->get_Deleted(&deleted);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  // Node 2 is the root's own child named New. Matching the given object by its name would have
  // deleted it in place of the stray.
  Find(status.get(), Number(2))->get_Deleted(&deleted);
  EXPECT_EQ(deleted, VARIANT_FALSE);
}

TEST_F(ListsTest, RenamingNodesAndLists) {
  Load(StatusLists());
  const auto status = List(u"Status");
  const auto open = Find(status.get(), Text(u"Open"));
  struct Case {
    ICustomizationListNode3* node;
    std::u16string name;
    HRESULT result;
    Error error;
    std::u16string stored;
  } cases[] = {
      {open.get(), u"closed", E_FAIL, {1002u, u"Multiple nodes with the same name."}, u"Open"},
      {open.get(), u"OPEN", S_OK, {}, u"OPEN"},  // case only: no clash looked for
      {open.get(), u" Opened ", S_OK, {}, u" Opened "},
      {Root(status.get()).get(), u"priority", E_FAIL, {1002u, u"The list name already exists."}, u"Status"},
      {Root(status.get()).get(), u"State", S_OK, {}, u"State"},
  };
  // The cases build on each other: Open becomes OPEN and then " Opened ". A rename keeps the outer
  // blanks that AddChild would trim. For a root the name is checked against the other lists, which
  // is why "priority" is refused.
  for (const Case& c : cases) {
    BSTR name = SysAllocString(c.name.c_str());
    const HRESULT hr = c.node->put_Name(name);
    SysFreeString(name);
    if (c.result == S_OK) {
      EXPECT_EQ(hr, S_OK);
    } else {
      EXPECT_EQ(ProductErrorOf(hr), c.error);
    }
    // Checked after refusals as well, to show that they left the old name in place.
    EXPECT_EQ(NameOf(c.node), c.stored);
  }
  // Renaming the root renamed the list, which is now found under the new name.
  EXPECT_TRUE(List(u"State"));
}

TEST_F(ListsTest, FatherPutMovesTheNodeWithItsSubtree) {
  Load(StatusLists());
  const auto status = List(u"Status");
  const auto open = Find(status.get(), Text(u"Open"));
  const auto closed = Find(status.get(), Text(u"Closed"));
  const auto reopened = Find(status.get(), Text(u"Reopened"));
  ASSERT_EQ(open->put_Father(closed.get()), S_OK);
  VARIANT_BOOL deleted = VARIANT_TRUE;
  open->get_Deleted(&deleted);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  EXPECT_EQ(ChildNames(Root(status.get()).get()), (std::vector<std::u16string>{u"Closed", u"New"}));
  EXPECT_EQ(ChildNames(closed.get()), (std::vector<std::u16string>{u"Open"}));
  EXPECT_EQ(ChildNames(open.get()), (std::vector<std::u16string>{u"Reopened"}));
  // Reopened can still be found by its number after moving along with its father.
  EXPECT_EQ(IdOf(Find(status.get(), Number(4)).get()), 4);
  // Only Open has a record, with Closed (5) as its new father. Reopened still has father 3, so
  // there is nothing to send for it.
  EXPECT_EQ(Changes(), (std::vector<std::u16string>{u"Status/3:N:Open:A:5:"}));
  // Under its own subtree, to no father, or beside a child of its name:
  // refused, and nothing moves.
  EXPECT_EQ(ProductErrorOf(closed->put_Father(reopened.get())), (Error{1002u, u"Illegal action performed."}));
  EXPECT_EQ(ProductErrorOf(open->put_Father(nullptr)), (Error{1002u, u"Illegal action performed."}));
  // Allowed because the first Open has moved under Closed; names must differ only among the
  // children of one father. Moving this one there as well would break that.
  const auto otherOpen = Add(Root(status.get()).get(), u"Open");
  EXPECT_EQ(ProductErrorOf(otherOpen->put_Father(closed.get())), (Error{1080u, u"Multiple nodes with the same name."}));
  EXPECT_EQ(ChildNames(closed.get()), (std::vector<std::u16string>{u"Open"}));
  // AddChild of a node attached elsewhere moves it the same way.
  CComPtr<IDispatch> moved;
  VARIANT key = Object(reopened.get());
  ASSERT_EQ(Root(status.get())->AddChild(key, &moved), S_OK);
  VariantClear(&key);
  EXPECT_TRUE(ChildNames(open.get()).empty());
  // The Open listed here is the second one; the first is still under Closed and has lost its only
  // child.
  EXPECT_EQ(ChildNames(Root(status.get()).get()), (std::vector<std::u16string>{u"Closed", u"New", u"Open", u"Reopened"}));
}

TEST_F(ListsTest, OrderAndItsChangeRecord) {
  Load(StatusLists());
  const auto status = List(u"Status");
  const auto newNode = Find(status.get(), Text(u"New"));
  // A later change of Order does not move the child.
  ASSERT_EQ(newNode->put_Order(1), S_OK);
  // New stays second although its order is now 1; the names keep their alphabetical sequence.
  EXPECT_EQ(ChildNames(Root(status.get()).get()), (std::vector<std::u16string>{u"Closed", u"New", u"Open"}));
  // The last part holds the order just set. It is blank in the records of nodes whose order was
  // not touched.
  EXPECT_EQ(Changes(), (std::vector<std::u16string>{u"Status/2:N:New:A:1:1"}));
}

}  // namespace
}  // namespace qv::testing
