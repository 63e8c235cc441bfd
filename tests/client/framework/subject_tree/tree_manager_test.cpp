// The subject tree manager over a test-folder factory and the test plan's
// node maker, both fakes: a root "Subject" (id 2) with the folders A (5)
// and, below A, B (6). Calls go late-bound, as clients make them, so that
// error codes and texts are what reaches a client.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/core/link/server_link.h"
#include "client/core/values/variant_list.h"
#include "client/framework/subject_tree/contained_asset_relations.h"
#include "client/framework/subject_tree/subject_nodes.h"
#include "client/framework/subject_tree/tree_manager.h"
#include "platform/com/dispatch_driver.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/variant_args.h"

namespace {

using qv::testing::NumberArg;
using qv::testing::ObjectArg;
using qv::testing::ScriptedObject;
using qv::testing::TextOrNullArg;

// The low word of this code is the error number: 0x80040000 + 0x3FF, where 0x3FF is 1023. A client
// sees DISP_E_EXCEPTION as the call's result and finds this value in DispatchError::scode.
constexpr HRESULT kNoNode = 0x800403FF;  // 1023

// The test-folder factory: late-bound members scripted, copy and paste
// early-bound and recorded.
class FolderFactory final : public IDispatch, public ISupportCopyPaste2 {
 public:
  // Holds the late-bound members. The IDispatch methods below forward here, so a test changes what
  // the manager meets by filling script->members.
  CComPtr<ScriptedObject> script{new ScriptedObject()};
  std::vector<std::u16string> pastes;

  // The class has two COM bases, so each interface needs its own cast. IUnknown goes through
  // IDispatch each time, which keeps one identity pointer for the object. A refused interface
  // leaves null in the out pointer.
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(this);
    } else if (riid == IID_ISupportCopyPaste || riid == IID_ISupportCopyPaste2) {
      *object = static_cast<ISupportCopyPaste2*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++count_; }
  // The new count is kept in a local because the member no longer exists once the object has
  // deleted itself.
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return script->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT i, LCID lcid, ITypeInfo** info) override { return script->GetTypeInfo(i, lcid, info); }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return script->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* info, UINT* arg) override {
    return script->Invoke(id, riid, lcid, flags, params, result, info, arg);
  }
  // Joins the four arguments with bars in the order they arrived, so one string comparison shows
  // both their values and their order: "clip", "7", 1 and 3 become "clip|7|1|3".
  HRESULT PasteFromClipBoard(BSTR data, BSTR target, LONG mode, LONG order) override {
    pastes.push_back(CBstr(data).Str() + u"|" + CBstr(target).Str() + u"|" + CBstr(mode).Str() + u"|" +
                     CBstr(order).Str());
    return S_OK;
  }
  // Echoes the arguments back in place of real clipboard data. The string is allocated with
  // AllocSysString, so the caller owns it.
  HRESULT CopyToClipBoard(BSTR filter, LONG mode, BSTR path, BSTR* copied) override {
    *copied = CBstr(CBstr(filter).Str() + u"|" + CBstr(mode).Str() + u"|" + CBstr(path).Str()).AllocSysString();
    return S_OK;
  }
  HRESULT get_PasteToCurrentProject(BSTR data, VARIANT_BOOL* same) override {
    *same = CBstr(data).Str() == u"ours" ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  // Starts at zero, so the first smart pointer that takes the object brings the count to one and
  // the last one to let go deletes it.
  std::atomic<ULONG> count_{0};
};

// Each test gets a fresh manager over the scripted factory. The lambdas read the fixture's maps
// when they are called, not when they are set up, so a test may add folders or change filterFinds
// after construction and the manager meets the new state on its next call.
class TreeManagerTest : public ::testing::Test {
 protected:
  TreeManagerTest() {
    Folder(2, u"Subject", u"Subject", 0);
    Folder(5, u"A", u"Subject\\A", 2);
    Folder(6, u"B", u"Subject\\A\\B", 5);
    factory->script->members[u"Root"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      *result = ObjectArg(folders.at(2).get());
      return S_OK;
    };
    // Reads lVal without looking at the variant's type, so the id has to arrive as a long. An id
    // with no folder fails with error 10750 and its text, which NodesAndPathsById expects to see
    // unchanged at the client.
    factory->script->members[u"Item"] = [this](const std::vector<VARIANT>& args, VARIANT* result) {
      const auto found = folders.find(args.at(0).lVal);
      if (found == folders.end()) return Global::MakeQvError(10750, u"The object does not exists.", GUID_NULL, GUID_NULL);
      *result = ObjectArg(found->second.get());
      return S_OK;
    };
    // Each access makes a new filter object, but all of them write to the fixture's one conditions
    // map. A column's value stays there until a later lookup overwrites it.
    factory->script->members[u"Filter"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
      CComPtr<ScriptedObject> filter(new ScriptedObject());
      filter->members[u"Filter"] = [this](const std::vector<VARIANT>& args, VARIANT*) {
        conditions[CBstr(args.at(0)).Str()] = CBstr(args.at(1)).Str();
        return S_OK;
      };
      // The list is built from filterFinds alone and ignores the conditions that were set. A test
      // thus decides separately what the filter finds and what it was asked.
      filter->members[u"NewList"] = [this](const std::vector<VARIANT>&, VARIANT* result) {
        CComPtr<IList> list;
        CVariantList::CreateList(&list);
        for (LONG id : filterFinds) {
          VARIANT item = ObjectArg(folders.at(id).get());
          list->Add(item);
          VariantClear(&item);
        }
        *result = ObjectArg(list.get());
        return S_OK;
      };
      *result = ObjectArg(filter.get());
      return S_OK;
    };
    // The node maker is global to the process, and this one captures the fixture. It finds the id
    // by comparing object pointers, so only the very folder objects held in the map get a node;
    // another object gives E_INVALIDARG.
    SetSubjectNodeCreator([this](IDispatch* folder, const CRemApiLinkXPtr&, IDispatch** node) {
      for (const auto& [id, object] : folders) {
        if (object.get() == folder) {
          *node = Node(id);
          return S_OK;
        }
      }
      return E_INVALIDARG;
    });
    CComPtr<IDispatch> made;
    EXPECT_EQ(CTreeManager::Create(factory.get(), link, &made), S_OK);
    manager = made;
  }
  // Takes the maker away again, since its lambda would otherwise point to a destroyed fixture when
  // the next test runs.
  ~TreeManagerTest() override { SetSubjectNodeCreator({}); }

  // Enters one folder in the three maps that the factory and the nodes read. The father's id is
  // what links the tree: B has father 5, so it is a child of A. The root has father 0, an id no
  // folder uses. The path is stored as given and not derived from the fathers, so the two must be
  // kept in step by hand.
  void Folder(LONG id, const std::u16string& name, const std::u16string& path, LONG father) {
    CComPtr<ScriptedObject> folder(new ScriptedObject());
    folder->members[u"Field"] = [name](const std::vector<VARIANT>& args, VARIANT* result) {
      if (CBstr(args.at(0)).Str() != u"AL_DESCRIPTION") return E_INVALIDARG;
      *result = TextOrNullArg(name);
      return S_OK;
    };
    folder->members[u"Path"] = [path](const std::vector<VARIANT>&, VARIANT* result) {
      *result = TextOrNullArg(path);
      return S_OK;
    };
    folders[id] = folder;
    names[id] = name;
    fathers[id] = father;
  }

  // A node of the folder: its name, its folder's id, and its children by
  // name in any case.
  IDispatch* Node(LONG id) {
    // A raw new leaves the count at zero; the AddRef before the return gives the caller the one
    // reference, which the caller must release.
    auto* node = new ScriptedObject();
    node->members[u"Name"] = [this, id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = TextOrNullArg(names.at(id));
      return S_OK;
    };
    node->members[u"FolderId"] = [id](const std::vector<VARIANT>&, VARIANT* result) {
      *result = NumberArg(id);
      return S_OK;
    };
    // Scans the fathers map for an entry whose father is this node and whose name matches without
    // regard to case. On node 2, "a" matches folder 5, because fathers[5] is 2 and its name is
    // "A". With several matches the lowest id wins, as the map is ordered by id.
    node->members[u"FindChildNode"] = [this, id](const std::vector<VARIANT>& args, VARIANT* result) {
      for (const auto& [child, father] : fathers) {
        if (father == id && CBstr(names.at(child)).EqualsNoCase(CBstr(args.at(0)))) {
          // The reference from Node passes straight into the result, so no further AddRef is
          // needed.
          result->vt = VT_DISPATCH;
          result->pdispVal = Node(child);
          return S_OK;
        }
      }
      return Global::MakeQvError(1023, u"Node not found.", GUID_NULL, GUID_NULL);
    };
    node->AddRef();
    return node;
  }

  // The folder id of the node a member answers; -1 for no node.
  static LONG FolderIdOf(const VARIANT& node) {
    // Checks the type before the pointer, so an empty variant from a failed call also gives -1.
    // The node is only read here; releasing it stays with the caller.
    if (node.vt != VT_DISPATCH || !node.pdispVal) return -1;
    VARIANT id;
    VariantInit(&id);
    qv::com::GetProperty(node.pdispVal, u"FolderId", &id);
    return id.lVal;
  }

  // Takes over the argument: it is cleared after the call, whether that succeeded or not, so
  // callers can pass a freshly made variant and must not clear or reuse it themselves.
  HRESULT Get(const char16_t* member, VARIANT argument, VARIANT* result, qv::com::DispatchError* error = nullptr) {
    const HRESULT hr = qv::com::GetProperty(manager.get(), member, result, std::span<const VARIANT>(&argument, 1), error);
    VariantClear(&argument);
    return hr;
  }

  // Not filled in by the fixture; the tests only pass it along to the creators.
  CRemApiLinkXPtr link;
  std::map<LONG, CComPtr<ScriptedObject>> folders;
  std::map<LONG, std::u16string> names;
  std::map<LONG, LONG> fathers;
  std::map<std::u16string, std::u16string> conditions;  // the filter's column conditions
  std::vector<LONG> filterFinds;                        // what the filter's list holds
  CComPtr<FolderFactory> factory{new FolderFactory()};
  // Declared last so that it is destroyed first: the manager lets go of the factory while the maps
  // that the scripted lambdas use still exist.
  CComPtr<IDispatch> manager;
};

// "sUBJECT" finds the folder described as "Subject", while "Tests" matches no root and ends in
// error 1023 instead of an empty result.
TEST_F(TreeManagerTest, TreeRootIsTheRootFolderByItsDescriptionInAnyCase) {
  VARIANT root;
  VariantInit(&root);
  ASSERT_EQ(Get(u"TreeRoot", TextOrNullArg(u"sUBJECT"), &root), S_OK);
  EXPECT_EQ(FolderIdOf(root), 2);
  VariantClear(&root);

  qv::com::DispatchError error;
  EXPECT_EQ(Get(u"TreeRoot", TextOrNullArg(u"Tests"), &root, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, kNoNode);
}

// With an empty filter list, or with two finds as in the {5, 6} case, there is no single answer
// and the path is walked piece by piece from the root. "Subject\A\B" then goes from 2 to 5 to 6.
// "Subject\A\C" stops at A, which has no child C.
TEST_F(TreeManagerTest, NodeByPathWalksFromTheRootWhenTheFilterDoesNotFindOneFolder) {
  const struct {
    const char16_t* path;
    std::vector<LONG> filterFinds;
    LONG expected;  // -1: the path names no node
  } cases[] = {
      {u"Subject", {}, 2},
      {u"SUBJECT", {}, 2},
      {u"Other", {}, -1},
      {u"", {}, -1},
      {u"Anything\\a", {}, 5},   // the first piece is not compared
      {u"Subject\\A\\B", {5, 6}, 6},
      {u"Subject\\A\\C", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CBstr(c.path).Str().size());
    // Set anew for each case, because the filter reads the fixture's member and would otherwise
    // still give the previous case's folders.
    filterFinds = c.filterFinds;
    VARIANT node;
    VariantInit(&node);
    qv::com::DispatchError error;
    const HRESULT hr = Get(u"NodeByPath", TextOrNullArg(c.path), &node, &error);
    if (c.expected >= 0) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(FolderIdOf(node), c.expected);
    } else {
      EXPECT_EQ(hr, DISP_E_EXCEPTION);
      EXPECT_EQ(error.scode, kNoNode);
    }
    VariantClear(&node);
  }
}

TEST_F(TreeManagerTest, APathOfOnePieceThatIsNotTheRootGivesTheInvalidPathMessage) {
  VARIANT node;
  VariantInit(&node);
  qv::com::DispatchError error;
  ASSERT_EQ(Get(u"NodeByPath", TextOrNullArg(u"Other"), &node, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.scode, kNoNode);
  // The marker in place of the name splits the text into description and
  // details.
  EXPECT_EQ(error.description, u"Node not found. < ");
}

TEST_F(TreeManagerTest, NodeByPathTakesTheOneFolderTheFilterFinds) {
  filterFinds = {6};
  // The walk would not find it: the filter's answer is taken as it is.
  VARIANT node;
  VariantInit(&node);
  ASSERT_EQ(Get(u"NodeByPath", TextOrNullArg(u"Subject\\X\\B"), &node), S_OK);
  EXPECT_EQ(FolderIdOf(node), 6);
  VariantClear(&node);
  // The path is split at its last backslash: "Subject\X" goes between carets as the father
  // condition, and "B" goes in quotes as the description condition.
  EXPECT_EQ(conditions[u"AL_FATHER_ID"], u"^Subject\\X^");
  EXPECT_EQ(conditions[u"AL_DESCRIPTION"], u"\"B\"");
}

// A caret in the parent path would end the path in the condition early:
// no condition is built and the path is walked, which finds the node
// whatever the filter would have said.
TEST_F(TreeManagerTest, NodeByPathWalksAParentPathNoConditionCanCarry) {
  // These two extend the tree below A, so the walk can go 2, 5, 7, 8. The filter is set to find
  // folder 6, so an answer of 8 can only come from the walk.
  Folder(7, u"X^Y", u"Subject\\A\\X^Y", 5);
  Folder(8, u"C", u"Subject\\A\\X^Y\\C", 7);
  filterFinds = {6};
  VARIANT node;
  VariantInit(&node);
  ASSERT_EQ(Get(u"NodeByPath", TextOrNullArg(u"Subject\\A\\X^Y\\C"), &node), S_OK);
  EXPECT_EQ(FolderIdOf(node), 8);
  VariantClear(&node);
  EXPECT_TRUE(conditions.empty());
}

// Quotes inside the name are escaped with a backslash before the whole is put in quotes. The name
// B" Or "C therefore stays one literal and does not turn into two values joined by Or.
TEST_F(TreeManagerTest, NodeByPathQuotesTheNameInItsCondition) {
  const struct {
    const char16_t* path;
    const char16_t* condition;
  } cases[] = {
      {u"Subject\\X\\B", u"\"B\""},
      {u"Subject\\X\\say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"Subject\\X\\B\" Or \"C", u"\"B\\\" Or \\\"C\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CBstr(c.path).Str().size());
    // One find makes each lookup succeed whatever the condition says, which leaves the condition's
    // text as the only thing under test.
    filterFinds = {6};
    VARIANT node;
    VariantInit(&node);
    ASSERT_EQ(Get(u"NodeByPath", TextOrNullArg(c.path), &node), S_OK);
    VariantClear(&node);
    EXPECT_EQ(conditions[u"AL_DESCRIPTION"], c.condition);
  }
}

TEST_F(TreeManagerTest, NodesAndPathsById) {
  VARIANT node;
  VariantInit(&node);
  ASSERT_EQ(Get(u"NodeById", NumberArg(5), &node), S_OK);
  EXPECT_EQ(FolderIdOf(node), 5);
  VariantClear(&node);
  VARIANT path;
  VariantInit(&path);
  ASSERT_EQ(Get(u"NodePath", NumberArg(6), &path), S_OK);
  EXPECT_EQ(CBstr(path).Str(), u"Subject\\A\\B");
  VariantClear(&path);

  // The factory's failure reaches the client as it is.
  qv::com::DispatchError error;
  // The node variant can be used again here because it was cleared after the first lookup.
  EXPECT_EQ(Get(u"NodeById", NumberArg(99), &node, &error), DISP_E_EXCEPTION);
  EXPECT_EQ(error.description, u"The object does not exists.");
}

// Selectors 0 and 1 list the subject root, and 2 succeeds with an empty list. Values on either
// side of that range, 3 and -1, are refused with E_INVALIDARG, which arrives as the call's own
// result and not as DISP_E_EXCEPTION.
TEST_F(TreeManagerTest, RootListBySelector) {
  const struct {
    SHORT selector;
    HRESULT hr;
    std::vector<std::u16string> roots;
  } cases[] = {
      {0, S_OK, {u"Subject"}},
      {1, S_OK, {u"Subject"}},
      {2, S_OK, {}},
      {3, E_INVALIDARG, {}},
      {-1, E_INVALIDARG, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    VARIANT list;
    VariantInit(&list);
    VARIANT selector;
    VariantInit(&selector);
    // Built by hand as a 16-bit integer, the type of the selector in the table.
    selector.vt = VT_I2;
    selector.iVal = c.selector;
    ASSERT_EQ(Get(u"RootList", selector, &list), c.hr);
    // A refused selector leaves no list, so reading pdispVal below would be wrong for it.
    if (FAILED(c.hr)) continue;
    CComPtr<IList> roots;
    ASSERT_EQ(list.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(&roots)), S_OK);
    LONG count = 0;
    roots->get_Count(&count);
    std::vector<std::u16string> texts;
    // List items are numbered from 1, so the loop includes count itself.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      roots->get_Item(i, &item);
      texts.push_back(CBstr(item).Str());
      VariantClear(&item);
    }
    EXPECT_EQ(texts, c.roots);
    VariantClear(&list);
  }
  // Without a selector, all roots.
  VARIANT list;
  VariantInit(&list);
  ASSERT_EQ(qv::com::GetProperty(manager.get(), u"RootList", &list), S_OK);
  VariantClear(&list);
}

// Expects the manager to hand the arguments to the factory's early-bound interface in the same
// order and to bring its results back unchanged.
TEST_F(TreeManagerTest, CopyAndPasteAreTheFactorys) {
  VARIANT args[] = {TextOrNullArg(u"clip"), TextOrNullArg(u"7"), NumberArg(1), NumberArg(3)};
  ASSERT_EQ(qv::com::CallMethod(manager.get(), u"PasteFromClipBoard", args, nullptr), S_OK);
  for (VARIANT& arg : args) VariantClear(&arg);
  EXPECT_EQ(factory->pastes, (std::vector<std::u16string>{u"clip|7|1|3"}));

  VARIANT copied;
  VariantInit(&copied);
  VARIANT copyArgs[] = {TextOrNullArg(u"5,6"), NumberArg(2), TextOrNullArg(u"p")};
  ASSERT_EQ(qv::com::CallMethod(manager.get(), u"CopyToClipBoard", copyArgs, &copied), S_OK);
  for (VARIANT& arg : copyArgs) VariantClear(&arg);
  EXPECT_EQ(CBstr(copied).Str(), u"5,6|2|p");
  VariantClear(&copied);

  VARIANT same;
  VariantInit(&same);
  ASSERT_EQ(Get(u"PasteToCurrentProject", TextOrNullArg(u"ours"), &same), S_OK);
  EXPECT_EQ(same.boolVal, VARIANT_TRUE);
}

TEST_F(TreeManagerTest, ContainsUsedByAsksForTheFoldersAndTheirTests) {
  std::u16string asked;
  // The answer is installed for the whole process and captures the local string by reference, so
  // it has to be removed before the test returns. The checks in between are EXPECTs, which do not
  // leave the test early and skip that removal.
  CContainsSupportAssetRelations::SetAnswer([&](const CRemApiLinkXPtr&, const CBstr& container,
                                                const CBstr& contained, const VARIANT& key, IDispatch* owner,
                                                VARIANT_BOOL* used) {
    asked = container.Str() + u"/" + contained.Str() + u"/" + CBstr(key).Str();
    // The factory has two bases, so it is cast to IDispatch to compare the same base pointer that
    // the manager passes as owner.
    EXPECT_EQ(owner, static_cast<IDispatch*>(factory.get()));
    *used = VARIANT_TRUE;
    return S_OK;
  });
  VARIANT used;
  VariantInit(&used);
  EXPECT_EQ(Get(u"ContainsUsedBy", NumberArg(5), &used), S_OK);
  EXPECT_EQ(used.boolVal, VARIANT_TRUE);
  // The three parts are container, contained and key: folder id 5 is asked about as
  // "ALL_LISTS/TEST/5".
  EXPECT_EQ(asked, u"ALL_LISTS/TEST/5");
  CContainsSupportAssetRelations::SetAnswer({});
}

TEST_F(TreeManagerTest, TheFacesAnswerNamesInTheirOrder) {
  const struct {
    const char16_t* name;
    DISPID face;
  } cases[] = {{u"NodeById", 0}, {u"ContainsUsedBy", 1}, {u"CopyToClipBoard", 2}};
  for (const auto& c : cases) {
    DISPID id = 0;
    ASSERT_EQ(qv::com::GetDispId(manager.get(), c.name, &id), S_OK);
    // The upper 16 bits of a dispatch id hold the index of the interface that owns the name, so an
    // id of 0x00010000 or a little above belongs to face 1. Changing the order of the faces
    // changes the ids clients get.
    EXPECT_EQ(id >> 16, c.face);
  }
}

TEST_F(TreeManagerTest, TheServerLinkMakesTheInstalledManager) {
  // Puts the creator under the name "CTreeManager", which the next call looks up; without it there
  // is nothing installed to make.
  InstallSubjectTreeManager();
  CComPtr<IDispatch> made;
  ASSERT_EQ(CreateTreeManager(u"CTreeManager", factory.get(), link, &made), S_OK);
  CComPtr<ITreeManager> face;
  ASSERT_EQ(made->QueryInterface(IID_ITreeManager, reinterpret_cast<void**>(&face)), S_OK);
  CComPtr<IDispatch> root;
  EXPECT_EQ(face->get_NodeById(2, &root), S_OK);
  // An empty creator takes the registration back, so it does not carry over to other tests in the
  // process.
  RegisterTreeManagerCreator(u"CTreeManager", {});

  // Without its factory a manager is still made; its members fail.
  CComPtr<IDispatch> bare;
  ASSERT_EQ(CTreeManager::Create(nullptr, link, &bare), S_OK);
  VARIANT node;
  VariantInit(&node);
  VARIANT rootName = TextOrNullArg(u"Subject");
  // Called without the Get helper, as that one is tied to the fixture's own manager; the argument
  // must therefore be cleared by hand.
  EXPECT_EQ(qv::com::GetProperty(bare.get(), u"TreeRoot", &node, std::span<const VARIANT>(&rootName, 1)), E_FAIL);
  VariantClear(&rootName);
  VARIANT id = NumberArg(2);
  EXPECT_EQ(qv::com::GetProperty(bare.get(), u"NodeById", &node, std::span<const VARIANT>(&id, 1)), E_FAIL);
}

}  // namespace

namespace {

TEST_F(TreeManagerTest, NodesNeedTheTestPlansNodeMaker) {
  // Removes the maker that the fixture installed. The folder itself is still found, so the failure
  // comes from making its node.
  SetSubjectNodeCreator({});
  VARIANT node;
  VariantInit(&node);
  EXPECT_EQ(Get(u"NodeById", NumberArg(5), &node), REGDB_E_CLASSNOTREG);
  // A maker that fails hands out nothing, whatever it left behind.
  SetSubjectNodeCreator([this](IDispatch*, const CRemApiLinkXPtr&, IDispatch** made) {
    *made = Node(5);
    return E_ACCESSDENIED;
  });
  CComPtr<IDispatch> none;
  // Calls the creating function directly, without the manager. The maker sets a node and then
  // fails, so the empty pointer afterwards shows that the result depends on the returned code and
  // not on what the out parameter held.
  EXPECT_EQ(CreateSubjectNode(folders.at(5).get(), link, &none), E_ACCESSDENIED);
  EXPECT_FALSE(none);
}

}  // namespace
