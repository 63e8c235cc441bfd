// The test-set folder tree over fake test-lab folders: the root "Root"
// (id 0, path AAA) holding F1 (1, AAAAAA) and F2 (3, AAAAAB); F1 holds
// Deep (4, AAAAAAAAA). Folders and factories answer late-bound.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/progid_lookup.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/core/link/login_info.h"
#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_map.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/test_lab/test_set_tree/test_set_folder.h"
#include "client/entities/test_lab/test_set_tree/tree_manager.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/scripted_tree_node.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::test_set_tree::CTestSetTreeManager;
using qv::testing::NumberArg;
using qv::testing::ObjectArg;
using qv::testing::ProductErrorOf;
using qv::testing::ScriptedObject;
using qv::testing::TextOrNullArg;

using Folder = qv::testing::ScriptedTreeNode;

// One folder as the fake tree stores it. A path is its father's path plus three letters, so Deep's
// AAAAAAAAA starts with F1's AAAAAA; the root's father -1 is no row's id.
struct Row {
  std::u16string name;
  std::u16string path;
  LONG father;
};

// The manager under test sees only scripted objects. Their handlers capture this and read the maps
// when called, so a test steers them by changing filterFinds and checks them through conditions,
// puts and removals.
class TestSetTreeTest : public ::testing::Test {
 protected:
  TestSetTreeTest() {
    Add(0, {u"Root", u"AAA", -1});
    Add(1, {u"F1", u"AAAAAA", 0});
    Add(3, {u"F2", u"AAAAAB", 0});
    Add(4, {u"Deep", u"AAAAAAAAA", 1});
    factory->members[u"Root"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      *result = ObjectArg(folders.at(0).get());
      return S_OK;
    };
    // Ids without a row, -2 among them, are refused here, so the Unattached folder cannot come
    // from the folder factory.
    factory->members[u"Item"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
      const auto found = folders.find(args.at(0).lVal);
      if (found == folders.end()) return E_INVALIDARG;
      *result = ObjectArg(found->second.get());
      return S_OK;
    };
    factory->members[u"Filter"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      *result = ObjectArg(Filter().get());
      return S_OK;
    };
    CComPtr<IDispatch> made;
    EXPECT_EQ(CTestSetTreeManager::Create(factory.get(), link, &made), S_OK);
    made->QueryInterface(IID_ITestSetTreeManager, reinterpret_cast<void**>(&manager));
  }

  // Each call makes a new filter, but all of them write to the one conditions map: a later
  // condition on a column replaces the earlier one, and the others stay until the test ends.
  CComPtr<ScriptedObject> Filter() {
    CComPtr<ScriptedObject> filter(new ScriptedObject());
    filter->members[u"Filter"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
      conditions[CBstr(args.at(0)).Str()] = CBstr(args.at(1)).Str();
      return S_OK;
    };
    // Accepted without being recorded, so no test here can check the order a search asks for.
    for (const char16_t* member : {u"Order", u"OrderDirection", u"KeepHierarchical"}) {
      filter->members[member] = [](const std::vector<VARIANT>&, VARIANT*) { return S_OK; };
    }
    // Keeps the first argument as the key and the third as the condition; the second is dropped,
    // so a wrong value there would go unnoticed.
    filter->members[u"SetXFilter"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
      conditions[CBstr(args.at(0)).Str()] = CBstr(args.at(2)).Str();
      return S_OK;
    };
    // The answer is filterFinds whatever the conditions were. Nothing is really filtered, which is
    // why the tests check the conditions separately.
    filter->members[u"NewList"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      *result = List(filterFinds);
      return S_OK;
    };
    return filter;
  }

  // Keeps the order of the ids given, which lets a test put a farther folder ahead of a nearer
  // one. An id without a folder makes at() throw.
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

  // Walks the map, so children come in ascending id: 1 and 3 for the root. Child and NewList both
  // rely on this order, which keeps their positions in step.
  std::vector<LONG> ChildrenOf(LONG id) {
    std::vector<LONG> children;
    for (const auto& [child, row] : rows) {
      if (row.father == id) children.push_back(child);
    }
    return children;
  }

  // Scripts one folder. The handlers hold the id, not the row, and look the row up at each call.
  void Add(LONG id, Row row) {
    rows[id] = std::move(row);
    CComPtr<Folder> folder(new Folder());
    auto& members = folder->script->members;
    for (const char16_t* idMember : {u"ID", u"NodeID"}) {
      members[idMember] = [id](const std::vector<VARIANT>&, VARIANT* result) {
        *result = NumberArg(id);
        return S_OK;
      };
    }
    members[u"Name"] = [this, id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = TextOrNullArg(rows.at(id).name);
      return S_OK;
    };
    members[u"Field"] = [this, id](const std::vector<VARIANT>& args, VARIANT* result) {
      const std::u16string column = CBstr(args.at(0)).Str();
      // Two arguments mean a write, one a read. A write is only logged and leaves the row as it
      // was, so after a Move the folder still reports its old father.
      if (args.size() == 2) {
        puts.push_back(column + u"=" + CBstr(args.at(1)).Str());
        return S_OK;
      }
      if (column == u"CF_ITEM_PATH") *result = TextOrNullArg(rows.at(id).path);
      else if (column == u"CF_FATHER_ID") *result = NumberArg(rows.at(id).father);
      else return E_INVALIDARG;
      return S_OK;
    };
    members[u"NewList"] = [this, id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = List(ChildrenOf(id));
      return S_OK;
    };
    // Positions start at 1: on the root, 2 reads children[1], which is folder 3, while 0 and 3 are
    // refused.
    members[u"Child"] = [this, id](const std::vector<VARIANT>& args, VARIANT* result) {
      const std::vector<LONG> children = ChildrenOf(id);
      if (args.at(0).lVal < 1 || args.at(0).lVal > static_cast<LONG>(children.size())) return E_INVALIDARG;
      *result = ObjectArg(folders.at(children.at(args.at(0).lVal - 1)).get());
      return S_OK;
    };
    // Logged in the same vector as the field writes, so a test can see that the post came after
    // them.
    members[u"Post"] = [this, id](const std::vector<VARIANT>&, VARIANT*) {
      puts.push_back(u"post " + CBstr(id).Str());
      return S_OK;
    };
    CComPtr<ScriptedObject> subFolders(new ScriptedObject());
    subFolders->members[u"Filter"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      *result = ObjectArg(Filter().get());
      return S_OK;
    };
    for (const char16_t* removal : {u"RemoveItem", u"RemoveItemAndMoveTestSetsToUnattached"}) {
      subFolders->members[removal] = [this, removal](const std::vector<VARIANT>& args, VARIANT*) {
        removals.push_back(std::u16string(removal) + u" " + CBstr(args.at(0)).Str());
        return S_OK;
      };
    }
    // The handler's copy of the smart pointer keeps the sub-folder factory alive after Add
    // returns.
    members[u"TestLabFolderFactory"] = [subFolders](const std::vector<VARIANT>&, VARIANT* result) {
      *result = ObjectArg(subFolders.get());
      return S_OK;
    };
    folders[id] = folder;
  }

  CComPtr<ITestSetFolder> FolderNode(CComPtr<IDispatch> node) {
    CComPtr<ITestSetFolder> folder;
    if (node) node->QueryInterface(IID_ITestSetFolder, reinterpret_cast<void**>(&folder));
    return folder;
  }

  // Asks the manager anew on each call. A test that sets a filter on a folder therefore keeps the
  // pointer and does not call this again.
  CComPtr<ITestSetFolder> ById(LONG id) {
    CComPtr<IDispatch> node;
    EXPECT_EQ(manager->get_NodeById(id, &node), S_OK);
    return FolderNode(node);
  }

  // Stays -100 for a null node or one that is no tree node; no folder has that id, and -1 and -2
  // are in use elsewhere in these tests.
  static LONG IdOf(IDispatch* node) {
    LONG id = -100;
    CComPtr<ISysTreeNode> view;
    if (node && SUCCEEDED(node->QueryInterface(IID_ISysTreeNode, reinterpret_cast<void**>(&view)))) {
      view->get_NodeID(&id);
    }
    return id;
  }

  static std::u16string NameOf(ITestSetFolder* folder) {
    BSTR name = nullptr;
    folder->get_Name(&name);
    return CBstr(name, false).Str();
  }

  // Before the link, which the searching tests point at it: it outlives
  // every copy of the link.
  qv::testing::FakeServerApi fake;
  // Has no server or context in this fixture; the search fixture fills it in and then makes a
  // second manager.
  CRemApiLinkXPtr link;
  CComPtr<ScriptedObject> factory{new ScriptedObject()};
  CComPtr<ITestSetTreeManager> manager;
  std::map<LONG, Row> rows;
  std::map<LONG, CComPtr<Folder>> folders;
  std::map<std::u16string, std::u16string> conditions;
  std::vector<LONG> filterFinds;
  std::vector<std::u16string> puts;
  std::vector<std::u16string> removals;
};

TEST(TestSetTreeManagerTest, NeedsTheFolderFactoryAndIsTheLinksCreator) {
  CComPtr<IDispatch> made;
  EXPECT_EQ(ProductErrorOf(CTestSetTreeManager::Create(nullptr, CRemApiLinkXPtr(), &made)),
            std::make_pair(1002u, std::u16string(u"Failed to initialize Tree Manager.")));
  EXPECT_EQ(made.get(), nullptr);
  qv::test_set_tree::InstallTestSetTreeManager();
  CComPtr<ScriptedObject> factory(new ScriptedObject());
  EXPECT_EQ(CreateTreeManager(u"CTestSetTreeManager", factory.get(), CRemApiLinkXPtr(), &made), S_OK);
  EXPECT_NE(made.get(), nullptr);
  // The creator is registered by name outside the test, so an empty one is put in its place for
  // the tests that follow.
  RegisterTreeManagerCreator(u"CTestSetTreeManager", {});
}

// A path of one part must name the root, in any case: "root" gives 0, "Other" fails. With more
// parts the first is not compared, so "X\f1" still finds F1, while every later part must match, as
// the missing F3 shows.
TEST_F(TestSetTreeTest, NodeByPathComparesTheFirstPartOnlyWhenAlone) {
  const struct {
    std::u16string path;
    LONG id;  // -100: not found
    unsigned code;
  } cases[] = {{u"root", 0, 0},       {u"Other", -100, 1023}, {u"", -100, 1023},
               {u"X\\f1", 1, 0},      {u"Root\\F1\\DEEP", 4, 0}, {u"Root\\F3", -100, 1023}};
  for (const auto& c : cases) {
    CComPtr<IDispatch> node;
    const HRESULT hr = manager->get_NodeByPath(CBstr(c.path), &node);
    EXPECT_EQ(HRESULT_CODE(hr), c.code ? c.code : 0u) << std::string(c.path.begin(), c.path.end());
    EXPECT_EQ(IdOf(node.get()), c.id);
  }
}

TEST_F(TestSetTreeTest, UnattachedIsAVirtualFolder) {
  CComPtr<ITestSetFolder> unattached = ById(-2);
  ASSERT_TRUE(unattached);
  EXPECT_EQ(NameOf(unattached.get()), u"Unattached");
  BSTR path = nullptr;
  unattached->get_Path(&path);
  EXPECT_EQ(CBstr(path, false).Str(), u"Unattached");
  EXPECT_EQ(IdOf(unattached.get()), -2);
  VARIANT cycle;
  // The refusal carries the type and the id -2 in its text, unlike the plain "no children" and
  // "not found" answers below.
  EXPECT_EQ(ProductErrorOf(unattached->get_TargetCycle(&cycle)),
            std::make_pair(10750u, std::u16string(u"Item of type <CYCL_FOLD>, with Id <-2> does not exist.")));
  CComPtr<IDispatch> none;
  EXPECT_EQ(ProductErrorOf(unattached->get_Child(1, &none)), std::make_pair(1023u, std::u16string(u"Node has no children.")));
  EXPECT_EQ(ProductErrorOf(unattached->FindChildNode(CBstr(u"F1"), &none)),
            std::make_pair(1023u, std::u16string(u"Node not found.")));
  EXPECT_EQ(HRESULT_CODE(unattached->AddNode(CBstr(u"x"), &none)), 6040u);
  CComPtr<IList> list;
  ASSERT_EQ(unattached->NewList(&list), S_OK);
  LONG count = -1;
  list->get_Count(&count);
  EXPECT_EQ(count, 0);
  // NewList answers with an empty list, whereas SubNodes does run a search, for folders whose
  // father is -2; the recorded condition proves it.
  CComPtr<IList> sub;
  ASSERT_EQ(unattached->get_SubNodes(&sub), S_OK);
  EXPECT_EQ(conditions.at(u"CF_FATHER_ID"), u"-2");
  short depth = 0;
  unattached->get_DepthType(&depth);
  EXPECT_EQ(depth, 12);
}

// The unattached folder is no class of its own: it answers to the class
// identifier of TestSetFolder, which its errors name as their source as a
// folder's do, and the same interfaces.
TEST_F(TestSetTreeTest, UnattachedAnswersAsATestSetFolder) {
  // Only the identifier of TestSetFolder gets the expected name. An error raised under any other
  // class would show "another class" as its source.
  const auto previous = qv::core::SetProgIdResolver([](REFCLSID clsid) -> std::u16string {
    return clsid == CLSID_TestSetFolder ? u"QvClient80.TestSetFolder" : u"another class";
  });
  // Has to follow the failing call directly: it takes the error object off the thread, and a later
  // call could replace it.
  const auto sourceOfTheLastError = [] {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return std::u16string();
    BSTR source = nullptr;
    info->GetSource(&source);
    std::u16string text(qv::BstrView(source));
    SysFreeString(source);
    info->Release();
    return text;
  };
  for (LONG id : {-2, 0}) {
    SCOPED_TRACE(id);
    CComPtr<ITestSetFolder> folder = ById(id);
    ASSERT_TRUE(folder);
    // What each refuses: the unattached folder has no children, the root
    // no test sets.
    CComPtr<IDispatch> none;
    EXPECT_TRUE(FAILED(id == -2 ? folder->get_Child(1, &none) : folder->get_TestSetFactory(&none)));
    EXPECT_EQ(sourceOfTheLastError(), u"QvClient80.TestSetFolder");
    for (const IID& face : {IID_ITestSetFolder, IID_ISysTreeNode, IID_IDispatch, IID_ISupportErrorInfo}) {
      CComPtr<IUnknown> answered;
      EXPECT_EQ(folder->QueryInterface(face, reinterpret_cast<void**>(&answered)), S_OK);
    }
  }
  // The resolver is shared beyond this test, so the earlier one is put back.
  qv::core::SetProgIdResolver(previous);
}

// Both special folders refuse Move with the same text, although only one is the root, and both
// report 0 as their father, even though the root's row says -1.
TEST_F(TestSetTreeTest, RootAndUnattachedRefuseWhatTheyCannotDo) {
  for (LONG id : {0, -2}) {
    CComPtr<ITestSetFolder> folder = ById(id);
    EXPECT_EQ(ProductErrorOf(folder->Move(NumberArg(1))),
              std::make_pair(6100u, std::u16string(u"Move is not allowed because father is a <Main Root>  node.")));
    EXPECT_EQ(HRESULT_CODE(folder->put_Description(CBstr(u"d"))), 6040u);
    LONG father = -1;
    EXPECT_EQ(folder->get_FatherID(&father), S_OK);
    EXPECT_EQ(father, 0);
  }
  CComPtr<IDispatch> factoryOut;
  EXPECT_EQ(ProductErrorOf(ById(0)->get_TestSetFactory(&factoryOut)),
            std::make_pair(1023u, std::u16string(u"Cannot access test sets directly from the root folder.")));
  // An ordinary folder may not be moved to -1 or -2 either. The empty log afterwards shows that
  // none of the refusals, the descriptions included, wrote anything first.
  for (LONG target : {-1, -2}) EXPECT_EQ(HRESULT_CODE(ById(4)->Move(NumberArg(target))), 6100u);
  EXPECT_TRUE(puts.empty());
  // A permitted move writes the father id and then posts; the reverse order would post the folder
  // before its change.
  EXPECT_EQ(ById(4)->Move(NumberArg(3)), S_OK);
  EXPECT_EQ(puts, (std::vector<std::u16string>{u"CF_FATHER_ID=3", u"post 4"}));
}

// The scripted folders get no Father member in Add, so the answer has to come from the father id:
// 4 leads to 1, and 1 to 0.
TEST_F(TestSetTreeTest, FatherGoesThroughTheTree) {
  CComPtr<IDispatch> father;
  ASSERT_EQ(ById(4)->get_Father(&father), S_OK);
  EXPECT_EQ(IdOf(father.get()), 1);
  CComPtr<IDispatch> top;
  ASSERT_EQ(ById(1)->get_Father(&top), S_OK);
  EXPECT_EQ(IdOf(top.get()), 0);
}

TEST_F(TestSetTreeTest, FindChildNodeEscapesTheNameAndTakesTheNearest) {
  filterFinds = {4};
  CComPtr<IDispatch> node;
  ASSERT_EQ(ById(0)->FindChildNode(CBstr(u"a\\"), &node), S_OK);
  EXPECT_EQ(IdOf(node.get()), 4);
  EXPECT_EQ(conditions.at(u"CF_ITEM_NAME"), u"\"a\\\\\"");
  EXPECT_EQ(conditions.at(u"CF_ITEM_PATH"), u"AAA*");
  EXPECT_EQ(conditions.at(u"CF_ITEM_ID"), u"<> 0");
  // Without a test-set filter no cross condition is set at all. This has to be checked before the
  // filter is put on, since conditions are never cleared.
  EXPECT_EQ(conditions.count(u"TESTSET_FOLD-TESTSET"), 0u);
  CComPtr<ITestSetFolder> root = ById(0);
  root->put_TestSetFilter(CBstr(u"[CY_STATUS]Open"));
  // Folder 4 comes first but lies two levels below the root, folder 1 only one, so 1 must win over
  // the order of the list.
  filterFinds = {4, 1};
  node = nullptr;
  ASSERT_EQ(root->FindChildNode(CBstr(u"x"), &node), S_OK);
  EXPECT_EQ(IdOf(node.get()), 1);
  EXPECT_EQ(conditions.at(u"TESTSET_FOLD-TESTSET"), u"[CY_STATUS]Open");
  filterFinds = {};
  EXPECT_EQ(HRESULT_CODE(root->FindChildNode(CBstr(u"x"), &node)), 1023u);
  // A missing name is refused with E_NOTIMPL, which keeps it apart from a search that finds
  // nothing.
  EXPECT_EQ(root->FindChildNode(CBstr(), &node), E_NOTIMPL);
}

// The number is a place among the children, not an id: 2 removes folder 3. Only VARIANT_TRUE,
// which is -1, deletes the test sets too; the plain 1 passed first counts as false and moves them
// to Unattached.
TEST_F(TestSetTreeTest, RemoveNodeExTakesAnIndexAsAPlaceAndDeletesOnlyOnTrue) {
  CComPtr<ITestSetFolder> root = ById(0);
  EXPECT_EQ(root->RemoveNodeEx(NumberArg(2), 1), S_OK);
  EXPECT_EQ(root->RemoveNodeEx(NumberArg(1), VARIANT_TRUE), S_OK);
  EXPECT_EQ(removals, (std::vector<std::u16string>{u"RemoveItemAndMoveTestSetsToUnattached 3", u"RemoveItem 1"}));
  EXPECT_EQ(HRESULT_CODE(ById(-2)->RemoveNodeEx(NumberArg(1), VARIANT_TRUE)), 6040u);
}

// With a filter set, children come from a search and places count within its result. Folder 3 is
// then child 1, though it is second in the full tree, and 2 is out of range.
TEST_F(TestSetTreeTest, FilteredChildrenAskForFoldersWithMatchingTestSets) {
  CComPtr<ITestSetFolder> root = ById(0);
  root->put_TestSetFilter(CBstr(u"[CY_STATUS]Open"));
  filterFinds = {3};
  CComPtr<IList> list;
  ASSERT_EQ(root->NewList(&list), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(conditions.at(u"CF_FATHER_ID"), u"0");
  EXPECT_EQ(conditions.at(u"TESTSET_FOLD-TESTSET"), u"[CY_STATUS]Open");
  CComPtr<IDispatch> child;
  EXPECT_EQ(ProductErrorOf(root->get_Child(2, &child)),
            std::make_pair(1023u, std::u16string(u"Child node index out of range.")));
  ASSERT_EQ(root->get_Child(1, &child), S_OK);
  EXPECT_EQ(IdOf(child.get()), 3);
}

}  // namespace

namespace {

// Adds what a search on the server needs: a link with a server, a login and a session, and the
// project's data. The fake server keeps the request in sent and replies with answer.
class TestSetTreeSearch : public TestSetTreeTest {
 protected:
  TestSetTreeSearch() {
    link.SetServer(&fake);
    link.NewContext();
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"alice"), CBstr(), 0, 0,
                                                             CBstr(), CBstr(), CBstr(), CBstr());
    // Built from the login info, which therefore has to be in the context first; the project key
    // in turn comes from the session.
    link.Context()->userSession =
        std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"DEMO"),
                                         CBstr(u"Plan"), CBstr(), CBstr(u"8"), CBstr(), 0, CBstr());
    projectKey = link.Context()->userSession.Get()->ProjectKey();
    project = AttachProjectData(projectKey, CBstr(u"alice"), CBstr());
    QV_FAKE_SERVER_ON(fake, TestSetFolderTreeSearch, [this](BSTR request, BSTR* out) {
      sent = std::u16string(qv::BstrView(request));
      *out = qv::AllocBstr(answer);
      return S_OK;
    });
    CComPtr<IDispatch> made;
    EXPECT_EQ(CTestSetTreeManager::Create(factory.get(), link, &made), S_OK);
    // The base constructor made its manager before the link had a server, so that one is dropped
    // for the one created just above.
    manager = nullptr;
    made->QueryInterface(IID_ITestSetTreeManager, reinterpret_cast<void**>(&manager));
  }
  // Pairs with the attach in the constructor. The link belongs to the base fixture, so it still
  // exists while this runs.
  ~TestSetTreeSearch() override { DetachProjectData(projectKey, CBstr(u"alice"), link.LinkId()); }

  // Returns the entries in the order they were sent, so a comparison also fails on a swapped,
  // extra or missing entry.
  std::vector<std::pair<std::u16string, std::u16string>> Sent() {
    CFrec record{CBstr(sent)};
    record.ReadRecord();
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
    return entries;
  }

  CBstr projectKey;
  RefPtr<CProjectData> project;
  std::u16string sent;
  std::u16string answer;
};

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// The root searches from its own path, and Unattached, which has no place in the tree, from the
// same AAA. TESTSETS is sent only when looking for test sets, FILTER only when one is given.
TEST_F(TestSetTreeSearch, RootSearchesFromAAAAndNothingFoundIsNoList) {
  CComPtr<IList> list;
  EXPECT_EQ(ById(0)->FindTestSets(CBstr(u"run"), VARIANT_FALSE, CBstr(), &list), S_FALSE);
  EXPECT_EQ(list.get(), nullptr);
  EXPECT_EQ(Sent(), (Entries{{u"PATH", u"AAA"}, {u"PATTERN", u"run"}, {u"MATCH_CASE", u"N"}, {u"TESTSETS", u"Y"}}));
  EXPECT_EQ(ById(-2)->FindChildren(CBstr(u"f"), VARIANT_TRUE, CBstr(u"[CF_ITEM_NAME]F*"), &list), S_FALSE);
  EXPECT_EQ(Sent(), (Entries{{u"PATH", u"AAA"}, {u"PATTERN", u"f"}, {u"MATCH_CASE", u"Y"},
                             {u"FILTER", u"[CF_ITEM_NAME]F*"}}));
}

// The ids in the answer end up in a filter, so the entry must hold nothing but ids. Here a bracket
// and a further condition follow the 4, and the whole answer is refused with no list, after the
// request has gone out with F1's path.
TEST_F(TestSetTreeSearch, FolderSearchesItsPathAndTakesOnlyIdsAsAFilter) {
  CFrec found;
  found.AddString(u"IDS", CBstr(u"4) OR (1=1"));
  answer = found.WriteText().Str();
  CComPtr<IList> list;
  EXPECT_EQ(ById(1)->FindChildren(CBstr(u"d"), VARIANT_FALSE, CBstr(), &list), E_UNEXPECTED);
  EXPECT_EQ(Sent().front(), (std::pair<std::u16string, std::u16string>{u"PATH", u"AAAAAA"}));
  EXPECT_EQ(list.get(), nullptr);
}

}  // namespace
