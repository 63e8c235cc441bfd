// The customization's commits from the connection's customization object,
// through the transport, to the gateway's commit operations: who commits,
// the request, the answer applied, the server's failure, the lists alone,
// and the project's field metadata made again afterwards. The sections are
// the fixture's small ones; the sample session's user is in group 3
// (mask "1").
#include <gtest/gtest.h>

#include "client/core/module/module_settings.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/entities/customization/customization_server.h"
#include "client/entities/customization/customization_service.h"
#include "client/idl/customization.h"
#include "platform/automation/bstr.h"
#include "tests/client/entities/customization/commit/commit_fixture.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/sample_project_login.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/transport_gateway.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::testing {
namespace {

constexpr std::u16string_view kRefusedText = u"You do not have the required permissions to get customization object.";

// Counts how often the project's field metadata is made.
class CountingMaker final : public FakeServiceMaker {
 public:
  // The count goes up on each creation, so a test can tell metadata made anew from metadata handed
  // out again.
  HRESULT CreateSystemFields(const CRemApiLinkXPtr&, CProjectData&, std::shared_ptr<ISystemFields>& fields) override {
    ++made;
    fields = std::make_shared<FakeSystemFields>();
    return S_OK;
  }
  int made = 0;
};

class CommitAtTheGateway : public TransportGateway {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadTransport());
    // The maker and the committer are process-wide hooks, put in place before the project is
    // opened and taken out again in TearDown so that later tests do not inherit them.
    InstallProjectServiceMaker(maker_);
    customization::InstallCustomizationCommitter();
    project_ = std::make_unique<gateway::SampleProject>(gateway_,
                                                        std::string(qv::core::ModuleSettings::kDefaultObfuscationKey));
    // The sample project's lists answer their own commit; here the commit
    // server answers it, with the fixture's lists.
    project_->CustomizationCommits().Serve(gateway_);
    // Each applier answers a change text with a single NAME row, so a committed "{F:1}" comes back
    // as the row "after {F:1}" and a test can see that the rows are the server's.
    for (const std::u16string& name : sections_.Names()) {
      project_->CustomizationCommits().SetApplier(
          name, [](const std::u16string& changes) { return NamesData({u"after " + changes}); });
    }
    // The customization's lock is the row 0 of CUSTOMIZATION.
    store_.AddTable({u"CUSTOMIZATION", u"CS_ID", {{u"CS_NAME", gateway::ColumnType::kText}}, u"", u""});
    // LockOf in the lock test looks at this row, so it has to exist before the customization is
    // locked.
    store_.Insert(u"CUSTOMIZATION", 0, {{u"CS_NAME", u"customization"}});
    requests_ = std::make_unique<gateway::EntityRequests>(gateway_, store_, std::vector<gateway::FetchFunction>{},
                                                          gateway::RowLock{u"alice", u"alice-pc"});
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject(gateway_, connection_, connectionObject_));
    // The customization object over the connection's link, loaded through
    // the transport.
    const CRemApiLinkXPtr& link = connectionObject_->Link();
    // Without the background load no worker is still filling the sections when the tests begin to
    // set change texts on them.
    customization::CustomizationSetup setup;
    setup.backgroundLoad = false;
    auto core = std::make_shared<customization::CCustomization>(customization::MakeLinkServer(link), setup);
    ASSERT_EQ(customization::CCustomizationService::Create(core, link, service_), S_OK);
    CComPtr<IDispatch> object;
    ASSERT_EQ(service_->QueryDispatch(&object), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_ICustomization, reinterpret_cast<void**>(&customization_)), S_OK);
    // The user may change the fields and the lists, nothing else.
    sections_.Get<FakePermissions>(u"Tables").grants = {{u"SYSTEM_FIELD", u"1"}, {u"LISTS", u"3"}};
  }
  // The order matters: the client's objects go first, and the connection is closed while the
  // gateway still answers. Then the gateway stops before the project that serves it is destroyed,
  // and COM is uninitialized after the interface pointers are released. The connection is tested
  // for null because SetUp may have ended early.
  void TearDown() override {
    customization_.Release();
    service_.reset();
    if (connection_) {
      connection_->DisconnectProject();
      connection_->ReleaseConnection();
      connection_.Release();
    }
    requests_.reset();
    gateway_.Stop();
    project_.reset();
    customization::InstallCommitter(nullptr);
    InstallProjectServiceMaker(nullptr);
    CoUninitialize();
  }

  // Returns the first text input of each logged call to the function, in the order of the log.
  // Calls the server answered with a failure count as well, so an empty result means that the
  // client sent nothing.
  std::vector<std::u16string> Sent(std::u16string_view function) {
    std::vector<std::u16string> sent;
    for (const gateway::GatewayRequest& request : gateway_.Log().Requests()) {
      if (request.call && request.call->function == function) sent.push_back(request.call->TextInput(0));
    }
    return sent;
  }
  // The caller owns the BSTR, so it is copied before it is freed. The check is an EXPECT because
  // an ASSERT cannot be used in a function that returns a value.
  std::u16string Version() {
    BSTR text = nullptr;
    EXPECT_EQ(customization_->get_Version(&text), S_OK);
    std::u16string version(qv::BstrView(text));
    SysFreeString(text);
    return version;
  }

  CommitSections sections_;
  std::shared_ptr<CountingMaker> maker_ = std::make_shared<CountingMaker>();
  gateway::ProjectStore store_{{u"alice", u"2026-12-14"}};
  std::unique_ptr<gateway::EntityRequests> requests_;
  std::unique_ptr<gateway::SampleProject> project_;
  CComPtr<IQvConnection13> connection_;
  CQvConnection* connectionObject_ = nullptr;
  std::shared_ptr<customization::CCustomizationService> service_;
  CComPtr<ICustomization> customization_;
};

TEST_F(CommitAtTheGateway, ACommitGoesOutAndItsAnswerComesBack) {
  EXPECT_EQ(Version(), u"12");
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  ASSERT_EQ(FindProjectDataOfSession(connectionObject_->Link(), project), S_OK);
  // The metadata is asked for once before the count is taken. Otherwise the first creation after
  // the commit would raise the count even if the commit had discarded nothing.
  ASSERT_TRUE(project->SystemFields(connectionObject_->Link()));
  const int madeBefore = maker_->made;

  sections_.Get(u"Fields").changes = u"{SF_COLUMN_NAME:BG_USER_01,SF_USER_LABEL:Root cause}";
  ASSERT_EQ(customization_->Commit(), S_OK);

  const auto sent = Sent(u"SetProjectCustomizationData");
  ASSERT_EQ(sent.size(), 1u);
  CFrec request{CBstr(sent[0])};
  ASSERT_EQ(request.ReadRecord(), 1);
  // Sections without a change leave no entry in the request, so the fields stand alone in it.
  EXPECT_EQ(request.GetCount(), 1);
  EXPECT_EQ(request.Get(u"Fields").Str(), u"{SF_COLUMN_NAME:BG_USER_01,SF_USER_LABEL:Root cause}");
  EXPECT_EQ(Version(), u"13");
  EXPECT_EQ(sections_.Get(u"Fields").rows,
            std::vector<std::u16string>{u"after {SF_COLUMN_NAME:BG_USER_01,SF_USER_LABEL:Root cause}"});
  // The store's field metadata is made again from the committed fields.
  ASSERT_TRUE(project->SystemFields(connectionObject_->Link()));
  EXPECT_EQ(maker_->made, madeBefore + 1);

  // Nothing left: nothing is sent.
  ASSERT_EQ(customization_->Commit2(VARIANT{}), S_OK);
  // Applying the answer cleared the fields' change text, so the second commit succeeds without a
  // request and the count stays at the first one.
  EXPECT_EQ(Sent(u"SetProjectCustomizationData").size(), 1u);
}

TEST_F(CommitAtTheGateway, TheCustomizationIsLockedAroundACommit) {
  VARIANT_BOOL changed = VARIANT_TRUE;
  ASSERT_EQ(customization_->LockObject(&changed), S_OK);
  VARIANT_BOOL locked = VARIANT_FALSE;
  ASSERT_EQ(customization_->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_TRUE);
  // The lock is also looked up in the gateway's store, which shows that it was taken on the server
  // and not merely noted in the client's object.
  const auto holder = store_.LockOf(u"CUSTOMIZATION", 0);
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->user, u"alice");
  // Who holds it, through the second locking face.
  CComPtr<IObjectLockingSupport2> params;
  ASSERT_EQ(customization_->QueryInterface(IObjectLockingSupport2::kIid, reinterpret_cast<void**>(&params)), S_OK);
  BSTR user = nullptr;
  BSTR machine = nullptr;
  ASSERT_EQ(params->GetLockParams(&user, &machine), S_OK);
  EXPECT_EQ(std::u16string(user ? user : u""), u"alice");
  SysFreeString(user);
  SysFreeString(machine);

  // The user's own lock does not stand in the way of his commit, and it is given up by
  // UnLockObject below.
  sections_.Get(u"Fields").changes = u"{F:1}";
  ASSERT_EQ(customization_->Commit(), S_OK);
  EXPECT_EQ(Sent(u"SetProjectCustomizationData").size(), 1u);

  ASSERT_EQ(customization_->UnLockObject(), S_OK);
  ASSERT_EQ(customization_->get_IsLocked(&locked), S_OK);
  EXPECT_EQ(locked, VARIANT_FALSE);
  EXPECT_FALSE(store_.LockOf(u"CUSTOMIZATION", 0).has_value());
}

TEST_F(CommitAtTheGateway, RefusalsAndFailuresComeBackAsProductErrors) {
  // The fixture grants nothing for MODULES, so the client refuses by itself and no request reaches
  // the gateway.
  sections_.Get(u"Modules").changes = u"{M:1}";
  EXPECT_EQ(ProductErrorOf(customization_->Commit()), std::make_pair(1300u, std::u16string(kRefusedText)));
  EXPECT_TRUE(Sent(u"SetProjectCustomizationData").empty());

  // A refused commit leaves the change where it was. Left in place, it would have the next commit
  // refused with 1300 before the server's failure could be seen.
  sections_.Get(u"Modules").changes.clear();
  sections_.Get(u"Fields").changes = u"{F:1}";
  project_->CustomizationCommits().FailNext(static_cast<int>(0x80040000u + 2010),
                                            u"The customization is locked by bob.");
  EXPECT_EQ(ProductErrorOf(customization_->Commit()),
            std::make_pair(7204u, std::u16string(u"The customization is locked by bob.")));
  // Unlike the refusal, this request did go out. The server's own code 2010 is replaced by 7204
  // while its description is kept, and the version and the change text stay as they were, so the
  // commit can be tried again.
  EXPECT_EQ(Sent(u"SetProjectCustomizationData").size(), 1u);
  EXPECT_EQ(Version(), u"12");
  EXPECT_EQ(sections_.Get(u"Fields").changes, u"{F:1}");
}

TEST_F(CommitAtTheGateway, TheListsGoAloneByTheirOwnOperation) {
  // The answer is fixed here, so the text found in the lists' answers below can be compared whole:
  // it reaches the section as the server gave it.
  project_->CustomizationCommits().SetListsDiffer(
      [](const std::u16string&) { return std::u16string(u"{DIFF:{ID:101,OLD_ID:-1}}"); });
  sections_.Get(u"Lists").changes = u"{LIST:new}";
  // The fields could be committed by this user too, so their absence from the request comes from
  // the operation and not from a missing right.
  sections_.Get(u"Fields").changes = u"{F:1}";
  ASSERT_EQ(customization_->CommitListsWithoutReload(), S_OK);
  const auto sent = Sent(u"SetProjectCustomizationListsData");
  ASSERT_EQ(sent.size(), 1u);
  CFrec request{CBstr(sent[0])};
  ASSERT_EQ(request.ReadRecord(), 1);
  EXPECT_EQ(request.GetCount(), 1);
  EXPECT_EQ(request.Get(u"Lists").Str(), u"{LIST:new}");
  EXPECT_EQ(sections_.Get<FakeLists>(u"Lists").answers, std::vector<std::u16string>{u"{DIFF:{ID:101,OLD_ID:-1}}"});
  EXPECT_TRUE(Sent(u"SetProjectCustomizationData").empty());
  // A commit of the lists alone does not bring a new version, whereas the full commit above moves
  // it from 12 to 13.
  EXPECT_EQ(Version(), u"12");
}

}  // namespace
}  // namespace qv::testing
