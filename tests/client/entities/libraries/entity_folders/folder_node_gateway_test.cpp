// The folder nodes: their sub-folder lists (read once, deeper records
// filed under their fathers), children by place and by name, counts and
// the refresh, over the gateway's application-entity folders.
#include <gtest/gtest.h>

#include "client/core/records/frec.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "platform/text/utf.h"
#include "tests/client/entities/libraries/entity_folders/entity_folders_fixture.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/lib/answer.h"

namespace qv::testing {
namespace {

using FolderNodes = EntityFoldersAtTheGateway;
using Names = std::vector<std::u16string>;

// The count starts at -1, so a failed call that leaves it alone cannot pass for an empty list.
// EXPECT lets the caller carry on, and the caller's own comparison then fails as well.
LONG CountOf(IBaseEntityFolder2* node) {
  LONG count = -1;
  EXPECT_EQ(node->get_Count(&count), S_OK);
  return count;
}

// The request counts here are running totals of the gateway's log: 1 after the root's refresh,
// still 1 once Alpha and Delta are looked up, 2 after beta's list and 3 after the description. The
// refresh has to come first, because a folder the registry does not hold yet costs a request for
// its own row.
TEST_F(FolderNodes, RootRefreshListsTheTopFoldersAndFilesDeeperOnesWithoutMoreRequests) {
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->Refresh(), S_OK);
  ASSERT_EQ(Sent(u"GetSimpleKeyEntity").size(), 1u);
  CFrec asked{CBstr(Sent(u"GetSimpleKeyEntity")[0])};
  asked.ReadRecord();
  // A list is asked for by the father's id, and 0 is the root's own id.
  EXPECT_EQ(asked.Get(u"OWNER_ID"), u"0");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(SubNames(root.get()), (Names{u"Alpha", u"Zeta"}));
  EXPECT_EQ(CountOf(root.get()), 2);

  // The answer held Alpha's sub-folders too (one level deeper): Alpha lists
  // them, counted once, and nothing more is asked.
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"beta", u"Delta"}));
  EXPECT_EQ(CountOf(alpha.get()), 2);
  LONG father = -1;
  // Delta was registered from the root's answer, so its father is known without reading its row.
  // The total of 1 checked below would show such a read.
  EXPECT_EQ(NodeById(4)->get_FatherID(&father), S_OK);
  EXPECT_EQ(father, 1);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), 1u);

  // beta's own list is read when first asked for, then kept.
  const CComPtr<IBaseEntityFolder2> beta = NodeById(2);
  EXPECT_EQ(SubNames(beta.get()), Names{u"Gamma"});
  // The second call is the check that the list was kept: reading it again would bring the total to
  // 3.
  EXPECT_EQ(SubNames(beta.get()), Names{u"Gamma"});
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), 2u);

  // A list carries the system fields only: the description, a user field,
  // is fetched by the folder's entity when first read.
  BSTR description = nullptr;
  EXPECT_EQ(alpha->get_Description(&description), S_OK);
  EXPECT_EQ(qv::BstrView(description), u"the first");
  SysFreeString(description);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), 3u);
}

// The node of id -2 starts with an empty list, as the root does, and is filled by its refresh.
// Stray's father must then be this very node and not a second object for the same id.
TEST_F(FolderNodes, UnattachedListsItsFoldersAfterItsRefresh) {
  const CComPtr<IBaseEntityFolder2> unattached = NodeById(-2);
  ASSERT_TRUE(unattached);
  EXPECT_TRUE(SubNames(unattached.get()).empty());
  EXPECT_EQ(unattached->Refresh(), S_OK);
  EXPECT_EQ(SubNames(unattached.get()), Names{u"Stray"});
  EXPECT_EQ(NameOf(unattached.get()), u"Unattached");
  CComPtr<IDispatch> father;
  EXPECT_EQ(NodeById(5)->get_FatherDisp(&father), S_OK);
  // Both sides are taken as the same interface before they are compared, since pointers to
  // different interfaces of one object need not be equal.
  EXPECT_EQ(Folder(father.get()).get(), unattached.get());
}

TEST_F(FolderNodes, RefreshReadsTheFolderAndItsSubFoldersAgain) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  ASSERT_TRUE(alpha);
  // Reading the list first gives the refresh old contents to replace.
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"beta", u"Delta"}));
  store_.Update(u"APPLICATION_ENTITY_FOLDER", 1, u"AEF_ITEM_NAME", u"Alpha2");
  // This moves Zeta from the root to Alpha in the tables alone. The node learns of it, and of its
  // own new name, through the refresh.
  store_.Update(u"APPLICATION_ENTITY_FOLDER", 6, u"AEF_FATHER_ID", u"1");
  EXPECT_EQ(alpha->Refresh(), S_OK);
  EXPECT_EQ(NameOf(alpha.get()), u"Alpha2");
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"beta", u"Delta", u"Zeta"}));
  EXPECT_EQ(CountOf(alpha.get()), 3);
}

TEST_F(FolderNodes, ChildByPlace) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  const CComPtr<IBaseEntityFolder2> gamma = NodeById(3);
  struct Case {
    IBaseEntityFolder2* node;
    LONG index;
    HRESULT result;
    const char16_t* text;  // the child's name, or the error's description
  };
  // Places count from 1, so with two sub-folders 2 is the last valid place and 3 the first one
  // past the end. Index 0 is refused as an argument, without a description. Gamma's row shows that
  // a folder without children gets its own message instead of the range error.
  const Case cases[] = {
      {alpha.get(), 2, S_OK, u"Delta"},
      {alpha.get(), 0, E_INVALIDARG, u""},
      {alpha.get(), 3, kNodeError, u"Child node index out of range."},
      {gamma.get(), 1, kNodeError, u"Node has no children."},
  };
  for (const Case& c : cases) {
    CComPtr<IDispatch> child;
    EXPECT_EQ(c.node->get_Child(c.index, &child), c.result) << c.index;
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(NameOf(child.get()), c.text);
    } else {
      EXPECT_EQ(child.get(), nullptr);
      EXPECT_EQ(TakeThreadErrorDescription(), c.text) << c.index;
    }
  }
}

TEST_F(FolderNodes, ChildByNameDirectlyOrThroughTheSubTree) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  CComPtr<_IBaseEntityFolder> inner;
  ASSERT_EQ(alpha->QueryInterface(IID__IBaseEntityFolder, reinterpret_cast<void**>(&inner)), S_OK);
  struct Case {
    const char16_t* name;
    VARIANT_BOOL recursive;
    HRESULT result;
    const char16_t* found;  // or the error's description
    LONG position;
  };
  // VARIANT_TRUE is -1, so the 1 in the first two rows is not the COM true value, and the first
  // gamma row shows that it gets the direct search. The DELTA row shows that blanks around the
  // name and its case do not matter, while a name of blanks alone is an invalid argument.
  const Case cases[] = {
      {u"  DELTA ", 1, S_OK, u"Delta", 2},
      {u"gamma", 1, kNodeError, u"Node not found.", 0},  // below beta: not a direct sub-folder
      {u"gamma", VARIANT_TRUE, S_OK, u"Gamma", 1},        // its place in beta's list
      {u"nothing", VARIANT_TRUE, kNodeError, u"Node not found.", 0},
      {u"  ", VARIANT_TRUE, E_INVALIDARG, u"", 0},
  };
  for (const Case& c : cases) {
    const std::string label = qv::text::Utf16ToUtf8(c.name);
    CComPtr<IBaseEntityFolder> found;
    // Starting at -1 shows that the call writes the position on failure too, where 0 is expected.
    LONG position = -1;
    EXPECT_EQ(inner->_FindChildNode_(CBstr(c.name), c.recursive, &found, &position), c.result) << label;
    EXPECT_EQ(position, c.position) << label;
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(NameOf(found.get()), c.found) << label;
    } else {
      EXPECT_EQ(TakeThreadErrorDescription(), c.found) << label;
    }
  }
  CComPtr<IDispatch> direct;
  // FindChildNode looks at direct sub-folders only: Gamma lies below beta, so the name fails here
  // although the recursive search above finds it.
  EXPECT_EQ(alpha->FindChildNode(CBstr(u"GAMMA"), &direct), kNodeError);
  EXPECT_EQ(alpha->FindChildNode(CBstr(u"beta"), &direct), S_OK);
  EXPECT_EQ(Folder(direct.get()).get(), NodeById(2).get());
}

TEST_F(FolderNodes, MovedAndFiledChildrenChangeTheListInPlace) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  const CComPtr<IBaseEntityFolder2> zeta = NodeById(6);
  CComPtr<_IBaseEntityFolder> inner;
  ASSERT_EQ(alpha->QueryInterface(IID__IBaseEntityFolder, reinterpret_cast<void**>(&inner)), S_OK);
  // VARIANT_TRUE appends the child to this node's list and VARIANT_FALSE, further down, takes it
  // out. Count must follow both: 2 to 3, then back to 2.
  EXPECT_EQ(inner->_MoveChild_(zeta.get(), VARIANT_TRUE), S_OK);
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"beta", u"Delta", u"Zeta"}));
  EXPECT_EQ(CountOf(alpha.get()), 3);
  // Filing a folder the list holds changes nothing.
  EXPECT_EQ(inner->_SetNodeData_(CBstr(u"6")), S_OK);
  EXPECT_EQ(CountOf(alpha.get()), 3);
  EXPECT_EQ(inner->_MoveChild_(NodeById(2).get(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"Delta", u"Zeta"}));
  EXPECT_EQ(CountOf(alpha.get()), 2);
  VARIANT_BOOL initialized = VARIANT_FALSE;
  EXPECT_EQ(inner->_IsInitialized_(&initialized), S_OK);
  EXPECT_EQ(initialized, VARIANT_TRUE);
}

// Only a folder node not listed yet is appended: anything else would
// break every later walk of the list or count a folder twice.
TEST_F(FolderNodes, AppendingRefusesWhatIsNoFolderAndKeepsAListedFolderOnce) {
  const CComPtr<IBaseEntityFolder2> alpha = NodeById(1);
  CComPtr<_IBaseEntityFolder> inner;
  ASSERT_EQ(alpha->QueryInterface(IID__IBaseEntityFolder, reinterpret_cast<void**>(&inner)), S_OK);
  EXPECT_EQ(inner->_MoveChild_(nullptr, VARIANT_TRUE), E_NOINTERFACE);
  // The manager is a live COM object but no folder node, so a check for null alone would let it
  // through.
  EXPECT_EQ(inner->_MoveChild_(Manager().get(), VARIANT_TRUE), E_NOINTERFACE);
  EXPECT_EQ(inner->_MoveChild_(NodeById(2).get(), VARIANT_TRUE), S_OK);
  EXPECT_EQ(SubNames(alpha.get()), (Names{u"beta", u"Delta"}));
  EXPECT_EQ(CountOf(alpha.get()), 2);
}

// A deeper record whose father neither the answer nor the registry holds
// is left unfiled: reading that father would read its sub-folders, whose
// answer may name another unknown father, as deep as the server's data.
TEST_F(FolderNodes, FilingReadsNoFatherTheAnswerDoesNotHold) {
  // The root is taken before the handler is replaced. Its refresh asks for owner 0 and gets Child
  // (1, father 0) and Deeper (1000, father 10). Reading the unknown father 10 would ask for its
  // row and then its list, which names father 20, and so on up to 100.
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  gateway_.Handle(u"GetSimpleKeyEntity", [](const gateway::GatewayRequest& request) {
    CFrec asked{CBstr(request.call->TextInput(0))};
    asked.ReadRecord();
    CFrec answer;
    const auto add = [&answer](LONG id, LONG father, LONG sons, const char16_t* name) {
      CFrec fields;
      fields.Add(u"AEF_ITEM_NAME", name);
      fields.AddLong(u"AEF_FATHER_ID", father);
      fields.AddLong(u"AEF_NO_OF_SONS", sons);
      answer.AddLong(u"ID", id);
      answer.Add(u"FIELDS", fields.WriteText());
      // Ending the record lets the next add start a new one in the same answer.
      answer.EndRecord();
    };
    if (asked.Exists(u"OWNER_ID")) {
      const LONG owner = asked.GetLong(u"OWNER_ID");
      add(owner + 1, owner, 0, u"Child");
      // Bounded, so that the unbounded reading fails rather than hangs.
      if (owner < 100) add(owner + 1000, owner + 10, 0, u"Deeper");
    } else {
      // A request without OWNER_ID asks for a single row. The son count of 1 tells the reader that
      // this folder has a list to read too, which would carry the chain on to the next father.
      add(asked.GetLong(u"IDS"), 0, 1, u"Far");
    }
    return gateway::Answer().Text(answer.GetText().Str());
  });
  const std::size_t before = Sent(u"GetSimpleKeyEntity").size();
  EXPECT_EQ(root->Refresh(), S_OK);
  // Exactly one more request means that father 10 was neither read nor listed.
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), before + 1);
  EXPECT_EQ(SubNames(root.get()), (Names{u"Child"}));
}

// Records what the records subsystem is asked for.
class RecordsService final : public IEntityRecordsService {
 public:
  HRESULT NewHistory(const CBstr&, const CBstr&, const CRemApiLinkXPtr&, IDispatch**) override { return E_NOTIMPL; }
  // Notes its arguments in asked as table, key, flags and filter with blanks between them. The
  // flags become one character, which is a digit for 0 to 9 only. S_FALSE is returned so that the
  // test can tell this service's result, passed on unchanged, from a plain S_OK.
  HRESULT AttachmentFactory(CQvBaseField& entity, const CRemApiLinkXPtr&, LONG flags, const CBstr& filter,
                            IDispatch** factory) override {
    *factory = nullptr;
    asked = entity.TableName().Str() + u" " + entity.GetKeyText().Str() + u" " + std::u16string(1, static_cast<char16_t>(u'0' + flags)) +
            u" " + filter.Str();
    return S_FALSE;
  }
  HRESULT HasAttachment(CQvBaseField&, IDispatch*, const CRemApiLinkXPtr&, VARIANT_BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT AuditRecordFactory(CQvBaseField&, const CRemApiLinkXPtr&, IDispatch**) override { return E_NOTIMPL; }
  HRESULT AuditPropertyFactory(CQvBaseField&, const CRemApiLinkXPtr&, IDispatch**) override { return E_NOTIMPL; }
  std::u16string asked;
};

TEST_F(FolderNodes, AttachmentsComeFromTheRecordsSubsystem) {
  const CComPtr<IBaseEntityFolder2> gamma = NodeById(3);
  CComPtr<IDispatch> factory;
  // With no service set, the folder reports the class as not registered.
  EXPECT_EQ(gamma->get_Attachments(&factory), REGDB_E_CLASSNOTREG);
  const auto service = std::make_shared<RecordsService>();
  SetEntityRecordsService(service);
  EXPECT_EQ(gamma->get_Attachments(&factory), S_FALSE);
  // The service is set outside the fixture, so it is taken back before the checks to keep it from
  // later tests. The local shared pointer keeps the object alive for reading asked.
  SetEntityRecordsService(nullptr);
  // The table name has 25 characters, and the blank after it makes 26.
  EXPECT_EQ(qv::text::Utf16ToUtf8(service->asked).substr(0, 26), "APPLICATION_ENTITY_FOLDER ");
  // The key text ends in Gamma's id 3, the flags are 0, and the last blank stands before an empty
  // filter.
  EXPECT_TRUE(service->asked.ends_with(u"3 0 ")) << qv::text::Utf16ToUtf8(service->asked);
}

TEST_F(FolderNodes, AnAnswerRecordWithoutAnIdFailsTheListAndKeepsNone) {
  const CComPtr<IBaseEntityFolder2> beta = NodeById(2);
  ASSERT_TRUE(beta);
  const CComPtr<IBaseEntityFolder2> root = NodeById(0);
  gateway_.Handle(u"GetSimpleKeyEntity", [](const gateway::GatewayRequest&) {
    // The record has a name and a father but no ID item, so there is no id to register a node
    // under.
    CFrec fields;
    fields.Add(u"AEF_ITEM_NAME", u"Nameless");
    fields.Add(u"AEF_FATHER_ID", u"0");
    CFrec answer;
    answer.Add(u"FIELDS", fields.WriteText());
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  EXPECT_EQ(root->Refresh(), kNodeError);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Tree node does not exist.");
  CComPtr<IList> list;
  // No list was kept: the next question asks the server again.
  const std::size_t before = Sent(u"GetSimpleKeyEntity").size();
  // A root that was not refreshed yet answers with an empty list and sends nothing. The error and
  // the extra request here show that the failed refresh left neither that empty list nor a partial
  // one behind.
  EXPECT_EQ(root->get_SubNodes(&list), kNodeError);
  EXPECT_EQ(Sent(u"GetSimpleKeyEntity").size(), before + 1);
}

}  // namespace
}  // namespace qv::testing
