// The tree managers and the node registry: nodes by id (made or read once),
// by path and their paths, over the gateway's folder tables.
#include <gtest/gtest.h>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/records/frec.h"
#include "tests/client/entities/libraries/entity_folders/entity_folders_fixture.h"
#include "tests/client/support/sample_project_login.h"
#include "platform/automation/bstr.h"
#include "platform/text/utf.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

class TreeManagers : public EntityFoldersAtTheGateway {
 protected:
  // Closes the connection's project and opens the named one of the
  // sample domain again.
  static void Reconnect(IQvConnection13* connection, std::u16string_view project) {
    ASSERT_EQ(connection->DisconnectProject(), S_OK);
    const gateway::SampleAccount account = gateway::SampleProject::Account();
    BSTR user = qv::AllocBstr(account.user);
    BSTR password = qv::AllocBstr(account.password);
    BSTR domain = qv::AllocBstr(gateway::SampleProject::kDomain);
    BSTR named = qv::AllocBstr(project);
    const HRESULT loggedIn = connection->Login(user, password);
    const HRESULT connected = connection->Connect(domain, named);
    for (BSTR text : {user, password, domain, named}) SysFreeString(text);
    ASSERT_EQ(loggedIn, S_OK);
    ASSERT_EQ(connected, S_OK);
  }
  // The session of the last call of the function.
  long long SessionOf(std::u16string_view function) {
    long long session = 0;
    for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
      if (request.call && request.call->function == function) session = request.call->sessionId;
    }
    return session;
  }
};

CComPtr<IDispatch> Get(HRESULT (IBaseHierarchyTreeManager::*member)(IDispatch**), IBaseHierarchyTreeManager* from) {
  CComPtr<IDispatch> node;
  EXPECT_EQ((from->*member)(&node), S_OK);
  return node;
}

TEST_F(TreeManagers, TheSpecialNodesAreMadeOnceAndSendNothing) {
  const CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  ASSERT_TRUE(manager);
  const CComPtr<IDispatch> root = Get(&IBaseHierarchyTreeManager::get_Root, manager.get());
  EXPECT_EQ(Get(&IBaseHierarchyTreeManager::get_Root, manager.get()).get(), root.get());
  EXPECT_EQ(NodeById(0).get(), Folder(root.get()).get());
  const CComPtr<IDispatch> unattached = Get(&IBaseHierarchyTreeManager::get_Unattached, manager.get());
  EXPECT_EQ(NodeById(-2).get(), Folder(unattached.get()).get());
  EXPECT_NE(unattached.get(), root.get());

  struct Case {
    IDispatch* node;
    const char16_t* name;
  };
  for (const Case& c : {Case{root.get(), u"Root"}, Case{unattached.get(), u"Unattached"}}) {
    const CComPtr<IBaseEntityFolder2> folder = Folder(c.node);
    EXPECT_EQ(NameOf(c.node), c.name);
    EXPECT_EQ(PathOf(folder.get()), c.name);
    LONG value = -1;
    EXPECT_EQ(folder->get_FatherID(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(folder->get_ViewOrder(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(folder->get_Count(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(folder->get_Attribute(&value), S_OK);
    EXPECT_EQ(value, 3);
    BSTR description = nullptr;
    EXPECT_EQ(folder->get_Description(&description), S_OK);
    EXPECT_EQ(description, nullptr);
    VARIANT_BOOL attachment = VARIANT_TRUE;
    EXPECT_EQ(folder->get_HasAttachment(&attachment), S_OK);
    EXPECT_EQ(attachment, VARIANT_FALSE);
    short depth = 0;
    EXPECT_EQ(folder->get_DepthType(&depth), S_OK);
    EXPECT_EQ(depth, 19);
    EXPECT_TRUE(SubNames(folder.get()).empty());
    CComPtr<IDispatch> father;
    EXPECT_EQ(folder->get_FatherDisp(&father), S_OK);
    EXPECT_EQ(father.get(), root.get());
  }
  EXPECT_TRUE(Sent(u"GetSimpleKeyEntity").empty());
}

TEST_F(TreeManagers, NodeByIdReadsTheRowOnceAndItsSubFoldersWhenItHasSome) {
  const CComPtr<IBaseEntityFolder2> gamma = NodeById(3);
  ASSERT_TRUE(gamma);
  // A folder without sub-folders costs the one request for its row.
  ASSERT_EQ(Sent(u"GetSimpleKeyEntity").size(), 1u);
  CFrec asked{CBstr(Sent(u"GetSimpleKeyEntity")[0])};
  asked.ReadRecord();
  ASSERT_EQ(asked.GetCount(), 3);
  EXPECT_EQ(asked.GetNameAt(0), u"IDS");
  EXPECT_EQ(asked.GetValueAt(0), u"3");
  EXPECT_EQ(asked.GetNameAt(1), u"FIELDS");
  EXPECT_EQ(asked.GetValueAt(1), u"*");
  EXPECT_EQ(asked.GetNameAt(2), u"TABLE_NAME");
  EXPECT_EQ(asked.GetValueAt(2), u"APPLICATION_ENTITY_FOLDER");
  EXPECT_EQ(NodeById(3).get(), gamma.get());
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), 1u);
  EXPECT_EQ(NameOf(gamma.get()), u"Gamma");
  BSTR description = nullptr;
  EXPECT_EQ(gamma->get_Description(&description), S_OK);
  EXPECT_EQ(qv::BstrView(description), u"deep");
  SysFreeString(description);

  // beta has a sub-folder: its list is read with it, and its child is then
  // known without a request of its own.
  const CComPtr<IBaseEntityFolder2> beta = NodeById(2);
  ASSERT_TRUE(beta);
  ASSERT_EQ(Sent(u"GetSimpleKeyEntity").size(), 3u);
  CFrec listed{CBstr(Sent(u"GetSimpleKeyEntity")[2])};
  listed.ReadRecord();
  ASSERT_EQ(listed.GetCount(), 3);
  EXPECT_EQ(listed.GetNameAt(0), u"FIELDS");
  // The folder table's system fields, in the field metadata's order.
  EXPECT_EQ(qv::text::Utf16ToUtf8(listed.GetValueAt(0).View()),
            "AEF_ATTACHMENT,AEF_FATHER_ID,AEF_ITEM_ID,AEF_ITEM_NAME,AEF_ITEM_PATH,AEF_NO_OF_SONS,AEF_VER_STAMP,"
            "AEF_VIEW_ORDER");
  EXPECT_EQ(listed.GetNameAt(1), u"OWNER_ID");
  EXPECT_EQ(listed.GetValueAt(1), u"2");
  EXPECT_EQ(listed.GetNameAt(2), u"TABLE_NAME");
  EXPECT_EQ(SubNames(beta.get()), std::vector<std::u16string>{u"Gamma"});
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), 3u);
}

TEST_F(TreeManagers, AFolderTheServerDoesNotReturnIsNotFoundAndNotKept) {
  for (int attempt = 1; attempt <= 2; ++attempt) {
    CComPtr<IDispatch> node;
    EXPECT_EQ(Manager()->get_NodeById(12, &node), kNodeError);
    EXPECT_EQ(TakeThreadErrorDescription(), u"Node not found.");
    EXPECT_EQ(node.get(), nullptr);
    // Nothing was registered: the second attempt asks again.
    EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), static_cast<std::size_t>(attempt));
  }
}

TEST_F(TreeManagers, NodeByPathWalksFromTheRootInAnyCase) {
  const CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  // A fresh root lists nothing: no path below it is found yet.
  CComPtr<IDispatch> node;
  EXPECT_EQ(manager->get_NodeByPath(CBstr(u"Root\\Alpha"), &node), kNodeError);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Node not found.");
  ASSERT_EQ(Folder(Get(&IBaseHierarchyTreeManager::get_Root, manager.get()).get())->Refresh(), S_OK);

  struct Case {
    const char16_t* path;
    HRESULT result;
    LONG id;  // 0: no node
    const char16_t* description;
  };
  const Case cases[] = {
      {u"Root\\alpha\\BETA", S_OK, 2, u""},
      {u"Root\\Alpha\\beta\\Gamma", S_OK, 3, u""},
      {u"Anything\\Zeta", S_OK, 6, u""},  // the first piece is never compared
      {u"Root", S_OK, 0, u""},
      {u"Root\\", S_OK, 0, u""},
      {u"Root\\Alpha\\Nope", kNodeError, 0, u"Node not found."},
      {u"Root\\\\Alpha", kNodeError, 0, u"Node not found."},  // an empty piece names no folder
      {u"", kNodeError, 0, u"Node not found. < "},            // the text after the marker is the details
  };
  for (const Case& c : cases) {
    CComPtr<IDispatch> found;
    EXPECT_EQ(manager->get_NodeByPath(CBstr(c.path), &found), c.result) << qv::text::Utf16ToUtf8(c.path);
    EXPECT_EQ(TakeThreadErrorDescription(), c.description) << qv::text::Utf16ToUtf8(c.path);
    if (c.id == 0) {
      EXPECT_EQ(found.get(), nullptr);
      continue;
    }
    LONG id = 0;
    ASSERT_TRUE(Folder(found.get()));
    Folder(found.get())->get_NodeID(&id);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(Folder(found.get()).get(), NodeById(c.id).get());
  }
}

TEST_F(TreeManagers, PathsRunUpTheFathersAndEndOnBrokenTrees) {
  struct Case {
    LONG id;
    HRESULT result;
    const char16_t* path;
  };
  const Case cases[] = {
      {3, S_OK, u"Root\\Alpha\\beta\\Gamma"},
      {5, S_OK, u"Root\\Unattached\\Stray"},
      {7, kNodeError, u""},  // each is the other's father
      {9, kNodeError, u""},  // the father has no row
  };
  for (const Case& c : cases) {
    const CComPtr<IBaseEntityFolder2> node = NodeById(c.id);
    ASSERT_TRUE(node) << c.id;
    BSTR path = nullptr;
    EXPECT_EQ(node->get_Path(&path), c.result) << c.id;
    EXPECT_EQ(qv::BstrView(path), std::u16string_view(c.path)) << c.id;
    SysFreeString(path);
    if (FAILED(c.result)) {
      EXPECT_EQ(TakeThreadErrorDescription(), u"Node not found.");
    }
  }
}

TEST_F(TreeManagers, ConnectionsToOneProjectShareTheNodesAndEachTreeHasItsOwn) {
  CComPtr<IQvConnection13> second;
  CQvConnection* secondObject = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, second, secondObject));
  CComPtr<IDispatch> fromSecond;
  ASSERT_EQ(Manager(second.get(), true)->get_NodeById(1, &fromSecond), S_OK);
  EXPECT_EQ(Folder(fromSecond.get()).get(), NodeById(1).get());

  const CComPtr<IBaseEntityFolder2> change = NodeById(1, false);
  ASSERT_TRUE(change);
  EXPECT_NE(change.get(), NodeById(1).get());
  EXPECT_EQ(NameOf(change.get()), u"Changes");
  short depth = 0;
  EXPECT_EQ(change->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 20);
  CFrec asked{CBstr(Sent(u"GetSimpleKeyEntity").back())};
  asked.ReadRecord();
  EXPECT_EQ(asked.Get(u"TABLE_NAME"), u"CHANGE_ENTITY_FOLDER");
  second->DisconnectProject();
  second->ReleaseConnection();
}

// The nodes are the project's, not the connection's that first read them:
// once it closes, the other connection's requests still go out, through
// its own session.
TEST_F(TreeManagers, NodesReadByAClosedConnectionServeTheOtherConnectionOfTheProject) {
  CComPtr<IQvConnection13> first;
  CQvConnection* firstObject = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, first, firstObject));
  const CComPtr<IBaseHierarchyTreeManager> firstManager = Manager(first.get());
  ASSERT_TRUE(firstManager);
  const CComPtr<IBaseEntityFolder2> root = Folder(Get(&IBaseHierarchyTreeManager::get_Root, firstManager.get()).get());
  ASSERT_EQ(root->Refresh(), S_OK);
  CComPtr<IDispatch> read;
  ASSERT_EQ(firstManager->get_NodeById(1, &read), S_OK);
  const CComPtr<IBaseEntityFolder2> alpha = Folder(read.get());
  ASSERT_EQ(SubNames(alpha.get()), (std::vector<std::u16string>{u"beta", u"Delta"}));

  // The fixture's connection takes the same nodes, then the first closes.
  ASSERT_EQ(NodeById(0).get(), root.get());
  ASSERT_EQ(NodeById(1).get(), alpha.get());
  first->DisconnectProject();
  first->ReleaseConnection();
  first.Release();
  store_.Insert(u"APPLICATION_ENTITY_FOLDER", 10,
                {{u"AEF_ITEM_NAME", u"Late"}, {u"AEF_FATHER_ID", u"1"}, {u"AEF_NO_OF_SONS", u"0"}});
  store_.Update(u"APPLICATION_ENTITY_FOLDER", 1, u"AEF_NO_OF_SONS", u"3");
  store_.Update(u"APPLICATION_ENTITY_FOLDER", 1, u"AEF_DESCR", u"read again");

  const std::size_t before = Sent(u"GetSimpleKeyEntity").size();
  EXPECT_EQ(root->Refresh(), S_OK);
  EXPECT_EQ(SubNames(root.get()), (std::vector<std::u16string>{u"Alpha", u"Zeta"}));
  EXPECT_EQ(alpha->Refresh(), S_OK);
  EXPECT_EQ(SubNames(alpha.get()), (std::vector<std::u16string>{u"beta", u"Delta", u"Late"}));
  BSTR description = nullptr;
  EXPECT_EQ(alpha->get_Description(&description), S_OK);
  EXPECT_EQ(qv::BstrView(description), u"read again");
  SysFreeString(description);
  EXPECT_EQ(PathOf(Folder(NodeById(10).get()).get()), u"Root\\Alpha\\Late");
  EXPECT_GT(Sent(u"GetSimpleKeyEntity").size(), before);
}

// A connection that opened another project has a session again, but not
// one of the nodes' project: their requests go through the other
// connection still open on it, never to the other project.
TEST_F(TreeManagers, NodesReadByAConnectionThatMovedToAnotherProjectStayWithTheirProject) {
  CComPtr<IQvConnection13> first;
  CQvConnection* firstObject = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, first, firstObject));
  const CComPtr<IBaseEntityFolder2> root =
      Folder(Get(&IBaseHierarchyTreeManager::get_Root, Manager(first.get()).get()).get());
  ASSERT_EQ(root->Refresh(), S_OK);
  ASSERT_EQ(NodeById(0).get(), root.get());
  ASSERT_NO_FATAL_FAILURE(Reconnect(first.get(), u"Release 2.1"));
  const long long moved = SessionOf(u"ConnectProject");

  EXPECT_EQ(root->Refresh(), S_OK);
  EXPECT_EQ(SubNames(root.get()), (std::vector<std::u16string>{u"Alpha", u"Zeta"}));
  EXPECT_NE(SessionOf(u"GetSimpleKeyEntity"), moved);
  first->DisconnectProject();
  first->ReleaseConnection();
}

// The other connection still open on the nodes' project never asked for
// the tree: no link reaches the project any more, and the node's own is
// on another project, whose folders must not be filed into this tree.
TEST_F(TreeManagers, WithNoLinkLeftOnTheirProjectNodesFailRatherThanAskAnotherProject) {
  CComPtr<IQvConnection13> first;
  CQvConnection* firstObject = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, first, firstObject));
  const CComPtr<IBaseEntityFolder2> root =
      Folder(Get(&IBaseHierarchyTreeManager::get_Root, Manager(first.get()).get()).get());
  ASSERT_TRUE(root);
  ASSERT_NO_FATAL_FAILURE(Reconnect(first.get(), u"Release 2.1"));
  const std::size_t before = Sent(u"GetSimpleKeyEntity").size();

  EXPECT_EQ(root->Refresh(), static_cast<HRESULT>(0x80040000u + 5010));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Invalid project data pointer.");
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), before);
  first->DisconnectProject();
  first->ReleaseConnection();
}

// Once the project shut down, a manager or node still held makes and
// registers no node: the registry would keep it, and the project data a
// reconnection made, alive with nothing to let them go.
TEST_F(TreeManagers, AfterTheProjectShutDownAHeldManagerRegistersNothing) {
  const CComPtr<IBaseHierarchyTreeManager> manager = Manager();
  ASSERT_TRUE(manager);
  const CComPtr<IBaseEntityFolder2> root = Folder(Get(&IBaseHierarchyTreeManager::get_Root, manager.get()).get());
  ASSERT_TRUE(root);
  ASSERT_NO_FATAL_FAILURE(Reconnect(connection_.get(), gateway::SampleProject::kProject));

  CComPtr<IDispatch> made;
  EXPECT_EQ(manager->get_NodeById(1, &made), static_cast<HRESULT>(0x80040000u + 5010));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Invalid project data pointer.");
  EXPECT_EQ(made.get(), nullptr);
  EXPECT_EQ(root->Refresh(), static_cast<HRESULT>(0x80040000u + 5010));
  // The reconnected project's own tree works.
  EXPECT_EQ(NameOf(NodeById(1).get()), u"Alpha");
}

TEST_F(TreeManagers, WithoutARegistryTheCreatorFailsAsTheConnectionReportsIt) {
  const CRemApiLinkXPtr link;
  CComPtr<IDispatch> made;
  EXPECT_EQ(CreateConnectionObject(u"CChangeEntityTreeManager", CConnectionObjectArgs{link, nullptr, {}}, &made),
            static_cast<HRESULT>(0x80040000u + 1002));
  EXPECT_EQ(TakeThreadErrorDescription(), u"Failed to initialize Tree Manager.");
  EXPECT_EQ(made.get(), nullptr);
}

}  // namespace
}  // namespace qv::testing
