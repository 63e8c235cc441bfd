// The connection's template policy objects against a server fake that
// records each named call: the status a record gives, the users loads of
// Administrators, the block and report calls, the linked projects and the
// analysis and enforcement answers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/login_info.h"
#include "client/core/link/user_session.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/policy/policy_install.h"
#include "client/entities/customization/policy/template_manager.h"
#include "client/idl/customization_users.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/scripted_object.h"
#include "tests/client/support/thread_error.h"
#include "tests/gateway/customization/policy_record.h"

namespace {

using qv::testing::Arg;
using qv::testing::ProductErrorOf;
using Record = std::vector<std::pair<std::u16string, std::u16string>>;

// Gives the policy objects prepared record texts through a fake of the server's named call and
// checks both what they answer and what they asked for. RecordText writes the answers and
// EntriesOf reads the requests back. The fixture's hook logs a call in calls_, fails it if its
// name is in failing_, and otherwise returns the text stored for it in answers_. Answers have to
// be in place before KeptStatus, because handing out a status already sends GetPolicyStatus, and
// tests clear calls_ when only later requests matter.
std::u16string RecordText(const Record& entries) {
  CFrec record;
  for (const auto& [name, value] : entries) record.Add(name, value);
  return record.WriteText().Str();
}

// Empty text, text that is refused and a failed read of the record all give an empty list, so a
// request without entries compares equal to Record{}. Otherwise the entries keep the order they
// have in the text, and the comparisons in the tests depend on that order.
Record EntriesOf(const std::u16string& text) {
  Record entries;
  CFrec record;
  if (text.empty() || !record.TrySetText(CBstr(text)) || record.ReadRecord() != 1) return entries;
  for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return entries;
}

class Policy : public ::testing::Test {
 protected:
  Policy() {
    // Registers the creators that the object names used below are looked up by; the destructor
    // takes them out again.
    qv::customization::InstallPolicyObjects();
    link_.SetServer(&fake_);
    // The context has to exist before the login and the session can be stored in it, and the
    // session is built from the login's pointer, so the login comes first.
    link_.NewContext();
    link_.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"alice"), CBstr(), 0, 0,
                                                              CBstr(), CBstr(), CBstr(), CBstr());
    link_.Context()->userSession = std::make_unique<CQvUserSession>(
        link_.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"DEMO"), CBstr(u"Template"), CBstr(),
        CBstr(u"8"), CBstr(), 0, CBstr());
    QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [this](BSTR name, BSTR request, BSTR* out) {
      const std::u16string operation(qv::BstrView(name));
      // Logged before the failure check, so a refused call shows up in calls_ too.
      calls_.emplace_back(operation, EntriesOf(std::u16string(qv::BstrView(request))));
      // The failure check comes before the answer lookup, so a name in failing_ fails even if it
      // has an answer. A call with neither succeeds with empty text, which is enough for the block
      // and comment calls.
      if (failing_.count(operation)) return Global::MakeQvError(1002, u"The policy is locked.", IID_NULL, IID_NULL);
      *out = qv::AllocBstr(answers_[operation]);
      return S_OK;
    });
  }
  ~Policy() override {
    // The registrations are not tied to the fixture's lifetime. Empty creators replace them so
    // that they do not stay behind for later tests in the same process.
    RegisterConnectionObjectCreator(u"CPolicyStatus", {});
    RegisterConnectionObjectCreator(u"CTemplateManager", {});
  }

  // The connection's status object as the connection hands it out: made,
  // then refreshed.
  CComPtr<IPolicyStatus3> KeptStatus(IDispatch* connection = nullptr) {
    CComPtr<IDispatch> object;
    // kept_ is the slot the connection would hold its object in. A test that needs a newly made
    // status empties it first.
    EXPECT_EQ(KeptRefreshedObject(kept_, u"CPolicyStatus", CConnectionObjectArgs{link_, connection, {}}, &object),
              S_OK);
    CComPtr<IPolicyStatus3> status;
    if (object) object->QueryInterface(IID_IPolicyStatus3, reinterpret_cast<void**>(&status));
    return status;
  }

  // The LOAD_USERS of each GetPolicyStatus since the last look.
  std::vector<std::u16string> TakeUserLoads() {
    std::vector<std::u16string> loads;
    for (const auto& [operation, request] : calls_) {
      // Requests of other operations are left out of the result, but the clear below drops them as
      // well.
      if (operation != u"GetPolicyStatus") continue;
      for (const auto& [name, value] : request) {
        if (name == u"LOAD_USERS") loads.push_back(value);
      }
    }
    // Empties the whole log, so the next look reports only what was sent after this one.
    calls_.clear();
    return loads;
  }

  // link_ keeps the address of fake_, so the fake is declared first and destroyed after the link
  // and the kept object.
  qv::testing::FakeServerApi fake_;
  CRemApiLinkXPtr link_;
  CComPtr<IDispatch> kept_;
  std::map<std::u16string, std::u16string> answers_;
  std::set<std::u16string> failing_;
  std::vector<std::pair<std::u16string, Record>> calls_;
};

// Four users, deliberately not in ID order. The administrators among them are 7 (zoe, with a small
// y) and 3 (adam); 5 has N, and the second record with ID 3 repeats one already seen. The expected
// result is therefore 3, 7.
const std::u16string kUsers =
    RecordText({{u"USER_ID", u"7"}, {u"USER_NAME", u"zoe"}, {u"IS_ADMIN", u"y"}}) +
    RecordText({{u"USER_ID", u"3"}, {u"USER_NAME", u"adam"}, {u"FULL_NAME", u"Adam A"}, {u"IS_ADMIN", u"Y"}}) +
    RecordText({{u"USER_ID", u"5"}, {u"USER_NAME", u"nick"}, {u"IS_ADMIN", u"N"}}) +
    RecordText({{u"USER_ID", u"3"}, {u"USER_NAME", u"second adam"}, {u"IS_ADMIN", u"Y"}});

TEST_F(Policy, TheConnectionsStatusLoadsItsUsersOnlyWhenAdministratorsAreAsked) {
  answers_[u"GetPolicyStatus"] = RecordText({{u"DOMAIN_NAME", u"DEMO"}, {u"PROJECT_NAME", u"Sample"},
                                             {u"USERS_DATA", kUsers}});
  auto status = KeptStatus();
  ASSERT_NE(status.get(), nullptr);
  // The first hand-out reads the connected project's status, no users.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].second, (Record{{u"LOAD_USERS", u"NO"}}));
  calls_.clear();
  Arg text;
  ASSERT_EQ(status->get_Name(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"Sample");

  std::vector<std::u16string> loads;
  for (int read = 0; read < 3; ++read) {
    CComPtr<IList> admins;
    ASSERT_EQ(status->get_Administrators(&admins), S_OK);
    LONG count = 0;
    admins->get_Count(&count);
    ASSERT_EQ(count, 2);  // in ID order; the first of a repeated ID is kept
    VARIANT first;
    VariantInit(&first);
    // List items count from 1. The first is adam with ID 3, although zoe's record with ID 7 comes
    // first in the text.
    admins->get_Item(1, &first);
    CComPtr<IProjectUser> user;
    first.pdispVal->QueryInterface(IID_IProjectUser, reinterpret_cast<void**>(&user));
    user->get_UserName(text.Out());
    EXPECT_EQ(text.Str(), u"adam");
    // Gives back the reference get_Item put in the variant; user holds one of its own.
    VariantClear(&first);
    // Collected over the three reads, since each look empties the log.
    for (const auto& load : TakeUserLoads()) loads.push_back(load);
  }
  // Three reads cause two loads in total, so at least one read is answered from users already
  // loaded.
  EXPECT_EQ(loads, (std::vector<std::u16string>{u"ADMINS", u"ALL"}));
  // After a refresh the users are loaded again.
  ASSERT_EQ(status->Refresh(), S_OK);
  CComPtr<IList> admins;
  ASSERT_EQ(status->get_Administrators(&admins), S_OK);
  // Covers the refresh and the read after it together. None of the loads is NO, unlike the first
  // hand-out, and ALL now comes before ADMINS.
  EXPECT_EQ(TakeUserLoads(), (std::vector<std::u16string>{u"ALL", u"ADMINS"}));
  EXPECT_EQ(calls_.size(), 0u);
}

TEST_F(Policy, AStatusRequestNamesItsProjectWhenItKnowsIt) {
  answers_[u"GetPolicyStatus"] = RecordText({{u"DOMAIN_NAME", u"DEMO"}, {u"PROJECT_NAME", u"Sample"}});
  auto status = KeptStatus();
  // Drops the request of the first hand-out, which could not name a project because the object
  // learns it from the answer.
  calls_.clear();
  ASSERT_EQ(status->Refresh(), S_OK);
  ASSERT_EQ(calls_.size(), 1u);
  // The names come from DOMAIN_NAME and PROJECT_NAME of the earlier answer but are sent under the
  // shorter keys DOMAIN and PROJECT.
  EXPECT_EQ(calls_[0], std::make_pair(std::u16string(u"GetPolicyStatus"),
                                      Record{{u"DOMAIN", u"DEMO"}, {u"PROJECT", u"Sample"}, {u"LOAD_USERS", u"NO"}}));
}

TEST_F(Policy, VersionsDecideWhetherAProjectIsUpToDateAndVerified) {
  struct Case {
    // The entries of the answer except LINKED_TEMPLATE, which the loop adds when templateVersion
    // is set.
    Record status;
    const char16_t* templateVersion;  // the linked template's CUSTOMIZATION_VERSION; null: no link
    VARIANT_BOOL upToDate;
    // In these cases 0 comes back for a template, 1 for a project verified with warnings, and 2
    // where the verified versions do not match the current ones.
    int verification;
    // Whether a linked template is handed out, which is not the same as whether the record names
    // one: the template in the first case has an entry and still gives none.
    bool linked;
  };
  // A template counts as up to date even with applied version 1 against 8. A project with 7
  // against 8 does not, while 8 against 8 does, and its verification holds because project version
  // 5 and template version 8 both match. In the fourth case the template version matches but the
  // project version was never recorded, so verification is 2. Without a linked template there is
  // nothing to fall behind, so applied version 7 is up to date.
  const Case cases[] = {
      {{{u"IS_TEMPLATE", u"Y"}, {u"APPLIED_TEMPLATE_VERSION", u"1"}}, u"8", VARIANT_TRUE, 0, false},
      {{{u"APPLIED_TEMPLATE_VERSION", u"7"}}, u"8", VARIANT_FALSE, 2, true},
      {{{u"APPLIED_TEMPLATE_VERSION", u"8"}, {u"CUSTOMIZATION_VERSION", u"5"}, {u"VERIFIED_PROJECT_VERSION", u"5"},
        {u"VERIFIED_TEMPLATE_VERSION", u"8"}, {u"VERIFIED_WITH_WARNINGS", u"Y"}},
       u"8", VARIANT_TRUE, 1, true},
      // Not verified since: read as -1 against version 5.
      {{{u"CUSTOMIZATION_VERSION", u"5"}, {u"VERIFIED_TEMPLATE_VERSION", u"8"}}, u"8", VARIANT_FALSE, 2, true},
      {{{u"APPLIED_TEMPLATE_VERSION", u"7"}, {u"VERIFIED_WITH_WARNINGS", u"y"}}, nullptr, VARIANT_TRUE, 1, false},
  };
  for (const Case& c : cases) {
    Record status = c.status;
    if (c.templateVersion) {
      // The linked template is a record of its own, written as text and stored as one value of the
      // outer record.
      status.emplace_back(u"LINKED_TEMPLATE", RecordText({{u"PROJECT_NAME", u"Template"},
                                                          {u"CUSTOMIZATION_VERSION", c.templateVersion}}));
    }
    answers_[u"GetPolicyStatus"] = RecordText(status);
    // Without this the slot would still hold the status of the previous case.
    kept_ = nullptr;
    auto object = KeptStatus();
    VARIANT_BOOL upToDate = VARIANT_FALSE;
    ASSERT_EQ(object->get_IsUpToDate(&upToDate), S_OK);
    EXPECT_EQ(upToDate, c.upToDate);
    // -1 is not among the expected values, so a getter that writes nothing is noticed.
    int verification = -1;
    ASSERT_EQ(object->get_VerificationStatus(&verification), S_OK);
    EXPECT_EQ(verification, c.verification);
    CComPtr<IDispatch> linked;
    ASSERT_EQ(object->get_LinkedTemplate(&linked), S_OK);
    EXPECT_EQ(linked.get() != nullptr, c.linked);
  }
}

TEST_F(Policy, DatesAreReadFromTheirTextsAndAnEmptyTextGivesZero) {
  answers_[u"GetPolicyStatus"] = RecordText({{u"LAST_PROPAGATION_TIME", u"2012-03-04 05:06:07"}});
  auto status = KeptStatus();
  DATE date = -1;
  ASSERT_EQ(status->get_LastPropagationTime(&date), S_OK);
  // A DATE counts days from 30 December 1899, which makes 4 March 2012 day 40972. The time is the
  // fraction of the day: 5 * 3600 + 6 * 60 + 7 = 18367 seconds of 86400. The tolerance of 1e-9
  // days is well below a millisecond.
  EXPECT_NEAR(date, 40972.0 + 18367.0 / 86400.0, 1e-9);
  // The record has no such entry, and date still holds the propagation time, so the zero has to be
  // written by the getter.
  ASSERT_EQ(status->get_LastVerificationTime(&date), S_OK);
  EXPECT_EQ(date, 0.0);
}

TEST_F(Policy, BlockingAndCommentsGoToTheServerFirstAndAFailureChangesNothing) {
  answers_[u"GetPolicyStatus"] = RecordText({{u"DOMAIN_NAME", u"DEMO"}, {u"PROJECT_NAME", u"Sample"}});
  auto status = KeptStatus();
  calls_.clear();
  ASSERT_EQ(status->put_BlockPolicyUpdate(VARIANT_TRUE), S_OK);
  ASSERT_EQ(status->put_PolicyUpdateBlockComment(Arg(u"frozen")), S_OK);
  answers_[u"GetPolicyReportData"] = u"report text";
  Arg report;
  ASSERT_EQ(status->get_LastVerificationReport(report.Out()), S_OK);
  EXPECT_EQ(report.Str(), u"report text");
  // These three calls name the project with DOMAIN_NAME and PROJECT_NAME, where GetPolicyStatus
  // uses DOMAIN and PROJECT.
  const Record project{{u"DOMAIN_NAME", u"DEMO"}, {u"PROJECT_NAME", u"Sample"}};
  // Works on a copy, so each expected request is the project's two entries followed by exactly one
  // more.
  auto with = [&project](std::u16string name, std::u16string value) {
    Record r = project;
    r.emplace_back(std::move(name), std::move(value));
    return r;
  };
  // Compares the whole log, which also shows that neither put reads the status again from the
  // server.
  EXPECT_EQ(calls_, (std::vector<std::pair<std::u16string, Record>>{
                        {u"BlockPolicyUpdate", with(u"BLOCK_POLICY_UPDATE", u"Y")},
                        {u"SetBlockPolicyUpdateComment", with(u"POLICY_UPDATE_BLOCK_COMMENTS", u"frozen")},
                        {u"GetPolicyReportData", with(u"TYPE", u"VERIFICATION")},
                    }));
  // From here on the server refuses the call, so the attempt to unblock below must not reach the
  // object's own state.
  failing_.insert(u"BlockPolicyUpdate");
  EXPECT_EQ(ProductErrorOf(status->put_BlockPolicyUpdate(VARIANT_FALSE)),
            std::make_pair(1002u, std::u16string(u"The policy is locked.")));
  VARIANT_BOOL blocked = VARIANT_FALSE;
  ASSERT_EQ(status->get_BlockPolicyUpdate(&blocked), S_OK);
  // The status answer has no block entry, so this true can only be the value kept from the earlier
  // put that succeeded.
  EXPECT_EQ(blocked, VARIANT_TRUE);
}

TEST_F(Policy, ARefreshThatCannotReadTheStatusSaysSo) {
  answers_[u"GetPolicyStatus"] = RecordText({{u"PROJECT_NAME", u"Sample"}});
  auto status = KeptStatus();
  failing_.insert(u"GetPolicyStatus");
  EXPECT_EQ(ProductErrorOf(status->Refresh()), std::make_pair(1002u, std::u16string(u"The policy is locked.")));
  // A name in failing_ hides its answer, so it has to go before the bad answers below can be
  // tried.
  failing_.clear();
  answers_[u"GetPolicyStatus"] = u"";
  EXPECT_EQ(ProductErrorOf(status->Refresh()), std::make_pair(5000u, std::u16string(u"Unexpected empty parameter.")));
  // The outer record can be read, but its LINKED_TEMPLATE value is not a record. That fails the
  // whole refresh with the same error as an empty answer.
  answers_[u"GetPolicyStatus"] = RecordText({{u"LINKED_TEMPLATE", u"no record"}});
  EXPECT_EQ(ProductErrorOf(status->Refresh()), std::make_pair(5000u, std::u16string(u"Unexpected empty parameter.")));
}

TEST_F(Policy, AnalysisAndEnforcementAnswersAreReadExactly) {
  CComPtr<IDispatch> object;
  ASSERT_EQ(CreateConnectionObject(u"CTemplateManager", CConnectionObjectArgs{link_, nullptr, {}}, &object), S_OK);
  CComPtr<ITemplateManager2> manager;
  ASSERT_EQ(object->QueryInterface(IID_ITemplateManager2, reinterpret_cast<void**>(&manager)), S_OK);
  struct Case {
    const char16_t* answer;
    int status;
  };
  // The answer has to be exactly one of the known texts. "03" and " 1" would pass as 3 and 1 if
  // they were parsed as numbers, but they give 6, as do the unknown "7" and an empty answer.
  const Case cases[] = {{u"0", 0}, {u"3", 3}, {u"5", 5}, {u"03", 6}, {u"7", 6}, {u"", 6}, {u" 1", 6}};
  for (const Case& c : cases) {
    answers_[u"AnalyzePolicy"] = c.answer;
    int status = -1;
    ASSERT_EQ(manager->get_AnalyzePolicy(Arg(u"DEMO"), Arg(u"Sample"), &status), S_OK);
    EXPECT_EQ(status, c.status) << qv::text::Utf16ToUtf8(c.answer);
  }
  calls_.clear();
  answers_[u"EnforcePolicy"] = u"1";
  int status = -1;
  ASSERT_EQ(manager->get_EnforcePolicy(Arg(u"DEMO"), Arg(u"Sample"), &status), S_OK);
  ASSERT_EQ(manager->get_EnforcePolicy2(Arg(u"DEMO"), Arg(u"Sample"), &status), S_OK);
  EXPECT_EQ(status, 1);
  // Both methods send the same operation; the second differs only by the ANALYSIS_PROPAGATION
  // entry at the end of its request.
  EXPECT_EQ(calls_, (std::vector<std::pair<std::u16string, Record>>{
                        {u"EnforcePolicy", {{u"DOMAIN_NAME", u"DEMO"}, {u"PROJECT_NAME", u"Sample"}}},
                        {u"EnforcePolicy",
                         {{u"DOMAIN_NAME", u"DEMO"}, {u"PROJECT_NAME", u"Sample"}, {u"ANALYSIS_PROPAGATION", u"1"}}},
                    }));
}

TEST_F(Policy, LinkedProjectsAreMeasuredAgainstTheConnectionsOwnStatus) {
  // The connected project is itself the template, at version 8, and this is what the linked
  // projects are compared with.
  answers_[u"GetPolicyStatus"] =
      RecordText({{u"PROJECT_NAME", u"Template"}, {u"IS_TEMPLATE", u"Y"}, {u"CUSTOMIZATION_VERSION", u"8"}});
  auto own = KeptStatus();
  VARIANT ownValue;
  VariantInit(&ownValue);
  // The variant only borrows the pointer: it takes no reference and is not cleared, and own keeps
  // the object alive.
  ownValue.vt = VT_DISPATCH;
  ownValue.pdispVal = own.get();
  CComPtr<IDispatch> connection;
  // Attach takes over the reference the new object comes with; a plain assignment would add a
  // second one.
  connection.Attach(qv::testing::NewPropertyObject(u"PolicyStatus", ownValue));
  CComPtr<IDispatch> object;
  ASSERT_EQ(CreateConnectionObject(u"CTemplateManager", CConnectionObjectArgs{link_, connection.get(), {}}, &object),
            S_OK);
  CComPtr<ITemplateManager2> manager;
  object->QueryInterface(IID_ITemplateManager2, reinterpret_cast<void**>(&manager));
  // The answer is a row of records, one per project. Old was given version 7 and Current version
  // 8.
  answers_[u"GetTemplateLinkedProjects"] =
      RecordText({{u"PROJECT_NAME", u"Old"}, {u"APPLIED_TEMPLATE_VERSION", u"7"}}) +
      RecordText({{u"PROJECT_NAME", u"Current"}, {u"APPLIED_TEMPLATE_VERSION", u"8"}});
  // Drops the status request made for own, so the next check sees only what the list asks for.
  calls_.clear();
  CComPtr<IList> linked;
  ASSERT_EQ(manager->get_LinkedProjects(&linked), S_OK);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0], std::make_pair(std::u16string(u"GetTemplateLinkedProjects"), Record{}));
  LONG count = 0;
  linked->get_Count(&count);
  ASSERT_EQ(count, 2);
  // In the order of the answer: 7 against the template's 8 is out of date, 8 against 8 is up to
  // date.
  const VARIANT_BOOL expected[] = {VARIANT_FALSE, VARIANT_TRUE};
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    linked->get_Item(i, &item);
    CComPtr<IPolicyStatus3> status;
    item.pdispVal->QueryInterface(IID_IPolicyStatus3, reinterpret_cast<void**>(&status));
    VARIANT_BOOL upToDate = VARIANT_FALSE;
    status->get_IsUpToDate(&upToDate);
    EXPECT_EQ(upToDate, expected[i - 1]);
    CComPtr<IDispatch> template_;
    status->get_LinkedTemplate(&template_);
    // Compares pointers, so each project has to refer to the connection's own status object and
    // not to a copy with equal values.
    EXPECT_EQ(template_.get(), static_cast<IDispatch*>(own.get()));
    VariantClear(&item);
  }
  // The connection's status is asked for once, not once per project.
  EXPECT_EQ(static_cast<qv::testing::ScriptedObject*>(connection.get())->calls,
            std::vector<std::u16string>{u"PolicyStatus"});
  failing_.insert(u"GetTemplateLinkedProjects");
  CComPtr<IList> none;
  // The low word 0x3EA is 1002, the number of the error the fake returns, so the server's failure
  // comes through as it is.
  EXPECT_EQ(manager->get_LinkedProjects(&none), static_cast<HRESULT>(0x800403EAu));
  EXPECT_EQ(none.get(), nullptr);
}

// The status as the gateway's policy record answers it: only the
// administrators come with ADMINS, every user with ALL; a block put is kept.
TEST_F(Policy, TheGatewaysPolicyRecordAnswersTheStatusCalls) {
  qv::gateway::PolicyRecord record({{u"DOMAIN_NAME", u"DEMO"}, {u"PROJECT_NAME", u"Sample"}, {u"USERS_DATA", kUsers}});
  // Takes the place of the fixture's hook, so answers_, failing_ and calls_ play no part in this
  // test.
  QV_FAKE_SERVER_ON(fake_, GenericFRecCall, [&record](BSTR name, BSTR request, BSTR* out) {
    *out = qv::AllocBstr(record.Answer(std::u16string(qv::BstrView(name)), std::u16string(qv::BstrView(request))));
    return S_OK;
  });
  auto status = KeptStatus();
  CComPtr<IList> admins;
  ASSERT_EQ(status->get_Administrators(&admins), S_OK);
  LONG count = 0;
  admins->get_Count(&count);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(status->put_BlockPolicyUpdate(VARIANT_TRUE), S_OK);
  // Reads the status again from the record, so the true below shows that the record kept the block
  // and not just the object.
  ASSERT_EQ(status->Refresh(), S_OK);
  VARIANT_BOOL blocked = VARIANT_FALSE;
  ASSERT_EQ(status->get_BlockPolicyUpdate(&blocked), S_OK);
  EXPECT_EQ(blocked, VARIANT_TRUE);
  Arg report;
  ASSERT_EQ(status->get_LastPropagationReport(report.Out()), S_OK);
  EXPECT_EQ(report.Str(), u"PROPAGATION report of Sample");
}

}  // namespace
