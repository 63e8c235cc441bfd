// Library parts, baselines and baseline roots against the gateway's
// library tree (libraries_fixture.h): what a library's factories of parts
// and baselines send and list, a part and a baseline as nodes of the tree,
// the capture and its permission, the baselines that hold an entity, and a
// baseline's roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/core/entities/entity_key.h"
#include "client/idl/libraries.h"
#include "client/idl/tree_node.h"
#include "client/framework/factory/entity_subsystems.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/support/libraries_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"

namespace qv::testing {
namespace {

constexpr HRESULT Product(unsigned code) { return static_cast<HRESULT>(0x80040000u + code); }

std::string Why() { return qv::text::Utf16ToUtf8(TakeThreadErrorDescription()); }

class Baselines : public LibrariesAtTheGateway {
 protected:
  CComPtr<ILibrary> Library(LONG id) {
    return ItemOf<ILibrary>(ConnectionFactory(&IQvConnection13::get_LibraryFactory).get(), id);
  }
  // A library's own factory through one of its factory properties.
  template <class I>
  CComPtr<I> FactoryOf(ILibrary* library, HRESULT (ILibrary::*getter)(IDispatch**)) {
    CComPtr<IDispatch> made;
    if (!library || FAILED((library->*getter)(&made)) || !made) return {};
    CComPtr<I> face;
    made->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  CComPtr<ILibraryPartFactory> Parts(LONG library) {
    return FactoryOf<ILibraryPartFactory>(Library(library).get(), &ILibrary::get_LibraryPartFactory);
  }
  CComPtr<IBaselineFactory> BaselinesOf(LONG library) {
    return FactoryOf<IBaselineFactory>(Library(library).get(), &ILibrary::get_BaselineFactory);
  }
  CComPtr<IBaseline> Baseline(LONG id) {
    return ItemOf<IBaseline>(ConnectionFactory(&IQvConnection13::get_BaselineFactory).get(), id);
  }
  CComPtr<IBaselineRootFactory> RootsOf(IBaseline* baseline) {
    CComPtr<IDispatch> made;
    if (!baseline || FAILED(baseline->get_BaselineRootFactory(&made)) || !made) return {};
    CComPtr<IBaselineRootFactory> face;
    made->QueryInterface(IBaselineRootFactory::kIid, reinterpret_cast<void**>(&face));
    return face;
  }
  // The root folder's children, listed (and so kept) now.
  void ListTheTreeRoot() {
    CComPtr<IDispatch> folders;
    ASSERT_EQ(connection_->get_LibraryFolderFactory(&folders), S_OK);
    CComPtr<ILibraryFolderFactory> factory;
    ASSERT_EQ(folders->QueryInterface(ILibraryFolderFactory::kIid, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IDispatch> root;
    ASSERT_EQ(factory->get_Root(&root), S_OK);
    CComPtr<ISysTreeNode2> node;
    ASSERT_EQ(root->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&node)), S_OK);
    CComPtr<IList> children;
    ASSERT_EQ(node->NewList(&children), S_OK);
  }
  // Whether listing the root's children asks the server again.
  bool TheTreeRootListsAgain() {
    ForgetSent();
    ListTheTreeRoot();
    return !Sent(u"GetSimpleKeyEntity").empty();
  }
};

// A library hands out one factory of its parts, whose lists name the
// library and come sorted by name; a part created by the library's id is
// posted at once, a null one only when posted, owner first.
TEST_F(Baselines, ALibrarysPartFactoryListsAndCreatesItsParts) {
  const CComPtr<ILibrary> library = Library(4);
  ASSERT_TRUE(library);
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(library->get_LibraryPartFactory(&first), S_OK) << Why();
  ASSERT_EQ(library->get_LibraryPartFactory(&second), S_OK);
  EXPECT_EQ(first.get(), second.get());

  const CComPtr<ILibraryPartFactory> parts = Parts(4);
  ASSERT_TRUE(parts);
  ForgetSent();
  EXPECT_EQ(ListIds(parts.get()), (std::vector<LONG>{2, 1}));
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_EQ(lists.size(), 1u);
  const Entries& list = lists.front();
  EXPECT_NE(std::find(list.begin(), list.end(), Entries::value_type{u"TABLE_NAME", u"LIBRARY_PARTS_DEFS"}),
            list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), Entries::value_type{u"OWNER_ID", u"4"}), list.end());

  VARIANT_BOOL canModify = VARIANT_TRUE;
  EXPECT_EQ(parts->get_CanModifyParts(&canModify), S_OK);
  EXPECT_EQ(canModify, VARIANT_FALSE);

  // By the library's id: created on the server at once.
  ListTheTreeRoot();
  ForgetSent();
  CComPtr<IDispatch> made;
  ASSERT_EQ(parts->AddItem(NumberArg(4), &made), S_OK) << Why();
  ASSERT_TRUE(made);
  std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], (Entries{{u"TABLE_NAME", u"LIBRARY_PARTS_DEFS"}, {u"LIBPRT_LIB_ID", u"4"}}));
  EXPECT_TRUE(TheTreeRootListsAgain());

  // Null: a new part of the factory's library, sent when posted.
  ForgetSent();
  made.Release();
  ASSERT_EQ(parts->AddItem(NullArg(), &made), S_OK) << Why();
  EXPECT_TRUE(Sent(u"PostSimpleKeyEntity").empty());
  CComPtr<ILibraryPart> part;
  ASSERT_EQ(made->QueryInterface(ILibraryPart::kIid, reinterpret_cast<void**>(&part)), S_OK);
  ASSERT_EQ(part->put_Name(Arg(u"Smoke")), S_OK) << Why();
  ASSERT_EQ(part->put_EntityType(Arg(u"TEST")), S_OK) << Why();
  ASSERT_EQ(part->Post(), S_OK) << Why();
  posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_GE(posts[0].size(), 3u);
  EXPECT_EQ((Entries{posts[0][0], posts[0][1], posts[0][2]}),
            (Entries{{u"TABLE_NAME", u"LIBRARY_PARTS_DEFS"}, {u"OWNER_ID", u"4"}, {u"LIBPRT_NAME", u"Smoke"}}));
}

TEST_F(Baselines, AddingAPartRefusesWhatNamesNoLibrary) {
  // A part factory of no library cannot make a part of none.
  const CComPtr<IBaseFactory> unowned = OwnedFactory(u"CLibraryPartFactory", 40, -1);
  ASSERT_TRUE(unowned);
  CComPtr<IDispatch> made;
  // The product error of code E_INVALIDARG: 0x80040057.
  EXPECT_EQ(unowned->AddItem(NullArg(), &made), static_cast<HRESULT>(0x80040057));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Unexpected empty parameter.");
  EXPECT_FALSE(made);
  VARIANT empty;
  VariantInit(&empty);
  EXPECT_EQ(unowned->AddItem(empty, &made), E_INVALIDARG);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = qv::AllocBstr(u"not a number");
  EXPECT_EQ(unowned->AddItem(text, &made), E_INVALIDARG);
  VariantClear(&text);
  EXPECT_FALSE(made);
}

// A part is a leaf of the library tree below its library: its path runs
// through the library, it has no children, and one in no library has no
// path at all.
TEST_F(Baselines, APartIsALeafBelowItsLibrary) {
  const CComPtr<IBaseFactory> parts = OwnedFactory(u"CLibraryPartFactory", 40, 4);
  const CComPtr<ISysTreeNode2> node = ItemOf<ISysTreeNode2>(parts.get(), 1);
  ASSERT_TRUE(node);
  BSTR path = nullptr;
  ASSERT_EQ(node->get_Path(&path), S_OK) << Why();
  EXPECT_EQ(Taken(path), u"Libraries\\Alpha\\Flows");
  LONG type = 0;
  EXPECT_EQ(node->get_Type(&type), S_OK);
  EXPECT_EQ(type, 8);
  SHORT depth = 0;
  EXPECT_EQ(node->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 2);
  CComPtr<IList> children;
  ASSERT_EQ(node->NewList(&children), S_OK);
  ASSERT_TRUE(children);
  EXPECT_TRUE(IdsOf(children.get()).empty());
  LONG count = 5;
  EXPECT_EQ(node->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  CComPtr<IDispatch> child;
  EXPECT_EQ(node->get_Child(0, &child), E_INVALIDARG);
  EXPECT_EQ(node->get_Child(1, nullptr), E_POINTER);
  EXPECT_EQ(node->get_Child(1, &child), Product(1023));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Node has no children.");
  CComPtr<IDispatch> father;
  ASSERT_EQ(node->get_Father(&father), S_OK) << Why();
  CComPtr<ILibrary> library;
  ASSERT_EQ(father->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(library->get_Name(&name), S_OK);
  EXPECT_EQ(Taken(name), u"Alpha");

  // The assigned root and the part's own columns.
  CComPtr<IAssignedLibraryPart> assigned;
  ASSERT_EQ(node->QueryInterface(IAssignedLibraryPart::kIid, reinterpret_cast<void**>(&assigned)), S_OK);
  ASSERT_EQ(assigned->put_AssignedEntityId(Arg(u"12")), S_OK) << Why();
  ASSERT_EQ(assigned->get_AssignedEntityId(&name), S_OK);
  EXPECT_EQ(Taken(name), u"12");
  CComPtr<ILibraryPart> part;
  ASSERT_EQ(node->QueryInterface(ILibraryPart::kIid, reinterpret_cast<void**>(&part)), S_OK);
  ASSERT_EQ(part->get_EntityType(&name), S_OK);
  EXPECT_EQ(Taken(name), u"TEST_FOLDER");
  EXPECT_EQ(part->Undo(), S_OK);

  const CComPtr<ISysTreeNode2> loose = ItemOf<ISysTreeNode2>(parts.get(), 3);
  ASSERT_TRUE(loose);
  path = nullptr;
  EXPECT_EQ(loose->get_Path(&path), E_FAIL);
  EXPECT_EQ(path, nullptr);
}

// Removing a part or a root tells the library tree, whose root then lists
// its children again.
TEST_F(Baselines, RemovingAPartOrARootMakesTheLibraryTreeListAgain) {
  const CComPtr<ILibraryPartFactory> parts = Parts(4);
  ASSERT_TRUE(parts);
  ListTheTreeRoot();
  ForgetSent();
  ASSERT_EQ(parts->RemoveItem(NumberArg(2)), S_OK) << Why();
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity"), (std::vector<Entries>{{{u"TABLE_NAME", u"LIBRARY_PARTS_DEFS"}, {u"IDS", u"2"}}}));
  EXPECT_EQ(requests_->Stored(u"LIBRARY_PARTS_DEFS", 2, u"LIBPRT_NAME"), u"(no row)");
  EXPECT_TRUE(TheTreeRootListsAgain());

  const CComPtr<IBaselineRootFactory> roots = RootsOf(Baseline(7).get());
  ASSERT_TRUE(roots);
  ListTheTreeRoot();
  EXPECT_FALSE(TheTreeRootListsAgain());
  ForgetSent();
  ASSERT_EQ(roots->RemoveItem(NumberArg(1)), S_OK) << Why();
  EXPECT_EQ(Sent(u"DeleteSimpleKeyEntity"), (std::vector<Entries>{{{u"TABLE_NAME", u"BASELINE_ROOTS"}, {u"IDS", u"1"}}}));
  EXPECT_EQ(requests_->Stored(u"BASELINE_ROOTS", 1, u"BLR_NAME"), u"(no row)");
  EXPECT_TRUE(TheTreeRootListsAgain());
}

// A library's children in the tree are its baselines: its own baseline
// factory lists them by the library; one without baselines has no child.
TEST_F(Baselines, ALibrarysChildrenAreItsBaselines) {
  const CComPtr<ISysTreeNode2> alpha = ItemOf<ISysTreeNode2>(ConnectionFactory(&IQvConnection13::get_LibraryFactory).get(), 4);
  ASSERT_TRUE(alpha);
  ForgetSent();
  CComPtr<IList> children;
  ASSERT_EQ(alpha->NewList(&children), S_OK) << Why();
  EXPECT_EQ(IdsOf(children.get()), (std::vector<LONG>{7, 8}));
  bool byLibrary = false;
  for (const Entries& list : Sent(u"GetSimpleKeyEntity")) {
    const auto has = [&list](const Entries::value_type& entry) {
      return std::find(list.begin(), list.end(), entry) != list.end();
    };
    byLibrary = byLibrary || (has({u"TABLE_NAME", u"BASELINES"}) && has({u"OWNER_ID", u"4"}));
  }
  EXPECT_TRUE(byLibrary);
  LONG count = 0;
  EXPECT_EQ(alpha->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  CComPtr<IDispatch> second;
  ASSERT_EQ(alpha->get_Child(2, &second), S_OK) << Why();
  CComPtr<ISysTreeNode2> baselineNode;
  ASSERT_EQ(second->QueryInterface(ISysTreeNode2::kIid, reinterpret_cast<void**>(&baselineNode)), S_OK);
  LONG type = 0;
  EXPECT_EQ(baselineNode->get_Type(&type), S_OK);
  EXPECT_EQ(type, 9);
  BSTR path = nullptr;
  ASSERT_EQ(baselineNode->get_Path(&path), S_OK) << Why();
  EXPECT_EQ(Taken(path), u"Libraries\\Alpha\\Release");
  CComPtr<IDispatch> beyond;
  EXPECT_EQ(alpha->get_Child(3, &beyond), Product(1023));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Child node index out of range.");

  const CComPtr<ISysTreeNode2> zeta = ItemOf<ISysTreeNode2>(ConnectionFactory(&IQvConnection13::get_LibraryFactory).get(), 3);
  ASSERT_TRUE(zeta);
  CComPtr<IDispatch> none;
  EXPECT_EQ(zeta->get_Child(0, &none), E_INVALIDARG);
  EXPECT_EQ(zeta->get_Child(1, &none), Product(1023));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Node has no children.");

  // A library's factory of baselines is kept, and makes baselines of it.
  const CComPtr<IBaselineFactory> own = BaselinesOf(3);
  ASSERT_TRUE(own);
  CComPtr<IDispatch> made;
  ASSERT_EQ(own->AddItem(NullArg(), &made), S_OK) << Why();
  CComPtr<IBaseline> baseline;
  ASSERT_EQ(made->QueryInterface(IBaseline::kIid, reinterpret_cast<void**>(&baseline)), S_OK);
  ASSERT_EQ(baseline->put_Name(Arg(u"First")), S_OK) << Why();
  ForgetSent();
  ASSERT_EQ(baseline->Post(), S_OK) << Why();
  const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(std::find(posts[0].begin(), posts[0].end(), Entries::value_type{u"OWNER_ID", u"3"}), posts[0].end());
}

// A capture needs the action unless the user is of the first group; it is
// refused before anything is sent. The asynchronous one answers the
// server's task, and the state the baseline holds moves with a Refresh.
TEST_F(Baselines, ACaptureNeedsThePermissionAndReportsItsTask) {
  const CComPtr<IBaseline> baseline = Baseline(7);
  ASSERT_TRUE(baseline);
  LONG state = -1;
  EXPECT_EQ(baseline->get_CaptureState(&state), S_OK) << Why();
  EXPECT_EQ(state, BASELINE_CAPTURING_STATE_NONE);
  ForgetSent();
  EXPECT_EQ(baseline->Capture(), Product(8012));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  LONG task = 9;
  EXPECT_EQ(baseline->CaptureAsync(&task), Product(8012));
  EXPECT_EQ(task, 0);
  EXPECT_TRUE(Sent(u"CaptureBaseline").empty());

  Grant({u"ac_capture_baseline"});
  ASSERT_EQ(baseline->Capture(), S_OK) << Why();
  EXPECT_EQ(Sent(u"CaptureBaseline"), (std::vector<Entries>{{{u"BL_ID", u"7"}}}));
  // Until it is refreshed the baseline shows the state it was read with.
  EXPECT_EQ(baseline->get_CaptureState(&state), S_OK);
  EXPECT_EQ(state, BASELINE_CAPTURING_STATE_NONE);
  ASSERT_TRUE(SUCCEEDED(baseline->Refresh()));
  EXPECT_EQ(baseline->get_CaptureState(&state), S_OK);
  EXPECT_EQ(state, BASELINE_CAPTURING_STATE_COMPLETE);

  ForgetSent();
  ASSERT_EQ(baseline->CaptureAsync(&task), S_OK) << Why();
  EXPECT_EQ(task, 501);
  EXPECT_EQ(Sent(u"CaptureBaseline"), (std::vector<Entries>{{{u"BL_ID", u"7"}, {u"ASYNCHRONOUS", u"Y"}}}));
  ASSERT_TRUE(SUCCEEDED(baseline->Refresh()));
  EXPECT_EQ(baseline->get_CaptureState(&state), S_OK);
  EXPECT_EQ(state, BASELINE_CAPTURING_STATE_IN_PROGRESS);

  // The server's own refusal comes back as the call's error.
  requests_->SetCapturePermitted(false);
  EXPECT_EQ(baseline->Capture(), Product(8012));
  EXPECT_EQ(TakeThreadErrorDescription(), u"You do not have the required permissions to execute this action.");
  EXPECT_EQ(baseline->CaptureAsync(nullptr), E_POINTER);
}

// A member of the first group and a system user capture without the
// action: the client does not ask, and the server lets them.
TEST_F(Baselines, TheFirstGroupAndSystemUsersCaptureWithoutTheAction) {
  const gateway::SampleAccount account = gateway::SampleProject::Account();
  const auto reopen = [&](bool login) {
    ASSERT_EQ(connection_->DisconnectProject(), S_OK);
    if (login) {
      ASSERT_EQ(connection_->Logout(), S_OK);
      ASSERT_EQ(connection_->Login(Arg(account.user), Arg(account.password)), S_OK) << Why();
    }
    ASSERT_EQ(connection_->Connect(Arg(gateway::SampleProject::kDomain), Arg(gateway::SampleProject::kProject)), S_OK)
        << Why();
  };
  struct Case {
    const char* who;
    const char16_t* groups;
    bool system;
  } cases[] = {{"the first group", u"8", false}, {"the first group among others", u"9", false},
               {"a system user", u"1", true}};
  for (const Case& c : cases) {
    project_->SetAccountGroupMask(c.groups);
    project_->SetAccountIsSystem(c.system);
    ASSERT_NO_FATAL_FAILURE(reopen(true)) << c.who;
    const CComPtr<IBaseline> baseline = Baseline(7);
    ASSERT_TRUE(baseline) << c.who;
    ForgetSent();
    EXPECT_EQ(baseline->Capture(), S_OK) << c.who << ": " << Why();
    EXPECT_EQ(Sent(u"CaptureBaseline"), (std::vector<Entries>{{{u"BL_ID", u"7"}}})) << c.who;
  }
  // Back in group 3 only, without the action: refused before any request.
  project_->SetAccountGroupMask(u"1");
  project_->SetAccountIsSystem(false);
  ASSERT_NO_FATAL_FAILURE(reopen(true));
  const CComPtr<IBaseline> baseline = Baseline(7);
  ASSERT_TRUE(baseline);
  ForgetSent();
  EXPECT_EQ(baseline->Capture(), Product(8012));
  EXPECT_TRUE(Sent(u"CaptureBaseline").empty());
}

// A baseline's own members: its library, its columns, one root factory.
TEST_F(Baselines, ABaselineReadsItsColumnsAndKeepsOneRootFactory) {
  const CComPtr<IBaseline> baseline = Baseline(7);
  ASSERT_TRUE(baseline);
  CComPtr<IDispatch> parent;
  ASSERT_EQ(baseline->get_Parent(&parent), S_OK) << Why();
  CComPtr<ILibrary> library;
  ASSERT_EQ(parent->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(library->get_Name(&text), S_OK);
  EXPECT_EQ(Taken(text), u"Alpha");
  ASSERT_EQ(baseline->get_CreatorUser(&text), S_OK);
  EXPECT_EQ(Taken(text), u"alice");
  DATE created = 0;
  ASSERT_EQ(baseline->get_CreationDate(&created), S_OK) << Why();
  EXPECT_GT(created, 0);
  CComPtr<IAuditable> audited;
  EXPECT_EQ(baseline->QueryInterface(IAuditable::kIid, reinterpret_cast<void**>(&audited)), S_OK);

  CComPtr<IDispatch> first, second;
  ASSERT_EQ(baseline->get_BaselineRootFactory(&first), S_OK) << Why();
  ASSERT_EQ(baseline->get_BaselineRootFactory(&second), S_OK);
  EXPECT_EQ(first.get(), second.get());
}

// A baseline's roots: listed by the baseline and by name unless the
// filter sorts; a new one belongs to the baseline and sends its name only
// when it has one; obsolete is "Y" in any case.
TEST_F(Baselines, ABaselinesRootsBelongToIt) {
  const CComPtr<IBaselineRootFactory> roots = RootsOf(Baseline(7).get());
  ASSERT_TRUE(roots);
  ForgetSent();
  EXPECT_EQ(ListIds(roots.get()), (std::vector<LONG>{2, 1}));
  const std::vector<Entries> lists = Sent(u"GetSimpleKeyEntity");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_NE(std::find(lists[0].begin(), lists[0].end(), Entries::value_type{u"OWNER_ID", u"7"}), lists[0].end());

  // An unbound factory lists every root, without OWNER_ID.
  const CComPtr<IBaseFactory> unbound = OwnedFactory(u"CBaselineRootFactory", 51, -1);
  ASSERT_TRUE(unbound);
  ForgetSent();
  EXPECT_EQ(ListIds(unbound.get()), (std::vector<LONG>{2, 3, 1}));
  const std::vector<Entries> unboundLists = Sent(u"GetSimpleKeyEntity");
  ASSERT_EQ(unboundLists.size(), 1u);
  for (const auto& [name, value] : unboundLists[0]) EXPECT_NE(name, u"OWNER_ID");

  struct Case {
    LONG id;
    VARIANT_BOOL obsolete;
  } cases[] = {{1, VARIANT_FALSE}, {2, VARIANT_TRUE}, {3, VARIANT_TRUE}};
  for (const Case& c : cases) {
    const CComPtr<IBaselineRoot> root = ItemOf<IBaselineRoot>(unbound.get(), c.id);
    ASSERT_TRUE(root) << c.id;
    VARIANT_BOOL obsolete = VARIANT_FALSE;
    EXPECT_EQ(root->get_IsObsolete(&obsolete), S_OK);
    EXPECT_EQ(obsolete, c.obsolete) << c.id;
  }

  struct New {
    const char16_t* name;
    Entries head;
  } made[] = {{u"Docs", {{u"TABLE_NAME", u"BASELINE_ROOTS"}, {u"OWNER_ID", u"7"}, {u"BLR_NAME", u"Docs"}}},
              {nullptr, {{u"TABLE_NAME", u"BASELINE_ROOTS"}, {u"OWNER_ID", u"7"}}}};
  for (const New& m : made) {
    CComPtr<IDispatch> item;
    ASSERT_EQ(roots->AddItem(NullArg(), &item), S_OK) << Why();
    CComPtr<IBaselineRoot> root;
    ASSERT_EQ(item->QueryInterface(IBaselineRoot::kIid, reinterpret_cast<void**>(&root)), S_OK);
    if (m.name) {
      ASSERT_EQ(root->put_Name(Arg(m.name)), S_OK) << Why();
    }
    ASSERT_EQ(root->put_EntityType(Arg(u"REQ")), S_OK) << Why();
    ForgetSent();
    ASSERT_EQ(root->Post(), S_OK) << Why();
    const std::vector<Entries> posts = Sent(u"PostSimpleKeyEntity");
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_GE(posts[0].size(), m.head.size());
    EXPECT_EQ(Entries(posts[0].begin(), posts[0].begin() + m.head.size()), m.head);
    if (!m.name) {
      for (const auto& [name, value] : posts[0]) EXPECT_NE(name, u"BLR_NAME");
    }
  }
}

// The baselines that hold an entity: the entity's table and id, one item
// per id answered, each giving its baseline and the entity as that
// baseline holds it (its fetch names the baseline).
TEST_F(Baselines, BaselineItemsAreTheBaselinesThatHoldAnEntity) {
  const CComPtr<IBaselineFactory> baselines = [&] {
    CComPtr<IBaseFactory> factory = ConnectionFactory(&IQvConnection13::get_BaselineFactory);
    CComPtr<IBaselineFactory> own;
    if (factory) factory->QueryInterface(IBaselineFactory::kIid, reinterpret_cast<void**>(&own));
    return own;
  }();
  ASSERT_TRUE(baselines);
  const CComPtr<IBaseField> beta = ItemOf<IBaseField>(ConnectionFactory(&IQvConnection13::get_LibraryFactory).get(), 5);
  ASSERT_TRUE(beta);

  ForgetSent();
  CComPtr<IList> none;
  ASSERT_EQ(baselines->BaselineItems(beta.get(), &none), S_OK) << Why();
  ASSERT_TRUE(none);
  EXPECT_TRUE(IdsOf(none.get()).empty());
  EXPECT_EQ(Sent(u"GetBaselineIds"), (std::vector<Entries>{{{u"TABLE_NAME", u"LIBRARIES"}, {u"ID", u"5"}}}));

  requests_->AddBaselineContent(8, u"LIBRARIES", 5);
  requests_->AddBaselineContent(7, u"LIBRARIES", 5);
  CComPtr<IList> items;
  ASSERT_EQ(baselines->BaselineItems(beta.get(), &items), S_OK) << Why();
  LONG count = 0;
  ASSERT_EQ(items->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  const LONG expected[] = {8, 7};
  for (LONG i = 1; i <= count; ++i) {
    VARIANT entry;
    VariantInit(&entry);
    ASSERT_EQ(items->get_Item(i, &entry), S_OK);
    ASSERT_EQ(entry.vt, VT_DISPATCH);
    CComPtr<IBaselineItem> item;
    ASSERT_EQ(entry.pdispVal->QueryInterface(IBaselineItem::kIid, reinterpret_cast<void**>(&item)), S_OK);
    VariantClear(&entry);
    CComPtr<IBaseline> baseline;
    ASSERT_EQ(item->get_Baseline(&baseline), S_OK) << Why();
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(baseline->get_ID(&id), S_OK);
    EXPECT_EQ(id.lVal, expected[i - 1]);
    ForgetSent();
    CComPtr<IDispatch> held;
    ASSERT_EQ(item->get_Entity(&held), S_OK) << Why();
    CComPtr<ILibrary> library;
    ASSERT_EQ(held->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(library->get_Name(&name), S_OK) << Why();
    EXPECT_EQ(Taken(name), u"Beta");
    const std::vector<Entries> fetches = Sent(u"GetSimpleKeyEntity");
    ASSERT_FALSE(fetches.empty());
    const std::u16string baselineId = std::u16string(expected[i - 1] == 8 ? u"8" : u"7");
    EXPECT_NE(std::find(fetches.back().begin(), fetches.back().end(), Entries::value_type{u"BASELINE_ID", baselineId}),
              fetches.back().end());
  }

  // An entity asked for in a baseline the server does not hold is not
  // found.
  const CComPtr<IBaseFactory> libraries = ConnectionFactory(&IQvConnection13::get_LibraryFactory);
  VARIANT key;
  VariantInit(&key);
  CBaselinedID(CBstr(gateway::SampleProject::kDomain), CBstr(gateway::SampleProject::kProject), 4,
               CBstr(u"LIBRARIES"), 99)
      .ToString()
      .CopyToVariant(&key);
  CComPtr<IDispatch> inNoBaseline;
  const HRESULT got = libraries->get_Item(key, &inNoBaseline);
  VariantClear(&key);
  if (SUCCEEDED(got)) {
    CComPtr<ILibrary> library;
    ASSERT_EQ(inNoBaseline->QueryInterface(ILibrary::kIid, reinterpret_cast<void**>(&library)), S_OK);
    BSTR name = nullptr;
    EXPECT_EQ(library->get_Name(&name), static_cast<HRESULT>(gateway::kNoSuchObjectError));
    EXPECT_EQ(name, nullptr);
  } else {
    EXPECT_EQ(got, static_cast<HRESULT>(gateway::kNoSuchObjectError));
  }

  CComPtr<IList> missing;
  EXPECT_EQ(baselines->BaselineItems(nullptr, &missing), E_POINTER);
  EXPECT_EQ(baselines->BaselineItems(beta.get(), nullptr), E_POINTER);
}

// The business components show application areas as components under ids
// shifted by an offset; their baselines are the resource's behind them.
// The subsystem's answer is stood in for here: it takes library 5 for an
// application area shown as component 5, offset 2 (resource 3).
class ApplicationAreaStandIn final : public IEntitySubsystems {
 public:
  ApplicationAreaStandIn(std::shared_ptr<IEntitySubsystems> before, IUnknown* area)
      : before_(std::move(before)), area_(area) {}
  HRESULT CreateHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& keyText,
                        IDispatch** history) override {
    return before_->CreateHistory(link, table, keyText, history);
  }
  bool WorkflowMode(const CRemApiLinkXPtr& link) override { return before_->WorkflowMode(link); }
  HRESULT ApplicationAreaOffset(IUnknown* entity, LONG& offset) override {
    CComPtr<IUnknown> identity;
    if (entity) entity->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (identity.get() != area_) return IEntitySubsystems::ApplicationAreaOffset(entity, offset);
    offset = 2;
    return S_OK;
  }

 private:
  const std::shared_ptr<IEntitySubsystems> before_;
  IUnknown* const area_;
};

TEST_F(Baselines, BaselineItemsOfAnApplicationAreaAreTheResourcesShownAsTheComponent) {
  const CComPtr<IBaseFactory> all = ConnectionFactory(&IQvConnection13::get_BaselineFactory);
  CComPtr<IBaselineFactory> baselines;
  ASSERT_TRUE(all);
  ASSERT_EQ(all->QueryInterface(IBaselineFactory::kIid, reinterpret_cast<void**>(&baselines)), S_OK);
  const CComPtr<IBaseField> area = ItemOf<IBaseField>(ConnectionFactory(&IQvConnection13::get_LibraryFactory).get(), 5);
  const CComPtr<IBaseField> other = ItemOf<IBaseField>(ConnectionFactory(&IQvConnection13::get_LibraryFactory).get(), 4);
  ASSERT_TRUE(area && other);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(area->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  const std::shared_ptr<IEntitySubsystems> before = EntitySubsystems();
  InstallEntitySubsystems(std::make_shared<ApplicationAreaStandIn>(before, identity.get()));
  struct Restore {
    std::shared_ptr<IEntitySubsystems> before;
    ~Restore() { InstallEntitySubsystems(before); }
  } restore{before};

  // The resource behind the area is in baseline 8; the library of the
  // same id, asked as itself, in baseline 7 only.
  requests_->AddBaselineContent(8, u"RESOURCES", 3);
  requests_->AddBaselineContent(7, u"LIBRARIES", 4);
  // Each item shows the entity asked about: the area as the component
  // (type 19) of its own id.
  const struct {
    IBaseField* entity;
    Entries sent;
    std::vector<LONG> baselines;
    LONG itemType;
    LONG itemId;
  } cases[] = {{area.get(), {{u"TABLE_NAME", u"RESOURCES"}, {u"ID", u"3"}}, {8}, 19, 5},
               {other.get(), {{u"TABLE_NAME", u"LIBRARIES"}, {u"ID", u"4"}}, {7}, 40, 4}};
  for (const auto& c : cases) {
    ForgetSent();
    CComPtr<IList> items;
    ASSERT_EQ(baselines->BaselineItems(c.entity, &items), S_OK) << Why();
    EXPECT_EQ(Sent(u"GetBaselineIds"), std::vector<Entries>{c.sent});
    LONG count = 0;
    ASSERT_EQ(items->get_Count(&count), S_OK);
    ASSERT_EQ(count, static_cast<LONG>(c.baselines.size()));
    for (LONG i = 1; i <= count; ++i) {
      VARIANT entry;
      VariantInit(&entry);
      ASSERT_EQ(items->get_Item(i, &entry), S_OK);
      CComPtr<IBaselineItem> item;
      ASSERT_EQ(entry.pdispVal->QueryInterface(IBaselineItem::kIid, reinterpret_cast<void**>(&item)), S_OK);
      VariantClear(&entry);
      CComPtr<IBaseline> baseline;
      ASSERT_EQ(item->get_Baseline(&baseline), S_OK) << Why();
      VARIANT id;
      VariantInit(&id);
      ASSERT_EQ(baseline->get_ID(&id), S_OK);
      EXPECT_EQ(id.lVal, c.baselines[static_cast<std::size_t>(i - 1)]);
      CComPtr<IDispatch> held;
      ASSERT_EQ(item->get_Entity(&held), S_OK) << Why();
      CComPtr<_IBaseFieldInternal2> shown;
      ASSERT_EQ(held->QueryInterface(_IBaseFieldInternal2::kIid, reinterpret_cast<void**>(&shown)), S_OK);
      LONG type = 0;
      ASSERT_EQ(shown->get_ObjectType(&type), S_OK);
      EXPECT_EQ(type, c.itemType);
      CComPtr<IBaseField> field;
      ASSERT_EQ(held->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
      VARIANT entityId;
      VariantInit(&entityId);
      ASSERT_EQ(field->get_ID(&entityId), S_OK);
      EXPECT_EQ(entityId.lVal, c.itemId);
    }
  }
}

}  // namespace
}  // namespace qv::testing
