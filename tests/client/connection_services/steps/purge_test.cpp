/*
 * Tests PurgeRunsOnServer from the permission checks through the server call to the clean-up of
 * the project's cache. The fixture links a fake server to an attached project store, records each
 * request in sent and answers with answerText. FakePurgeServices takes the place of the permission
 * checks and notes what was asked and announced; the derived fixture uses the project's own checks
 * instead. The control path under test is fixed: checks first, then the date, then the server,
 * then the cache and the announcements.
 */
#include "client/core/connection/mail/connection_mail_purge.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/project/project_map.h"
#include "client/core/factories/table_names.h"
#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "tests/client/support/fake_project_services.h"
#include "tests/client/support/fake_server_api.h"
#include "tests/client/support/thread_error.h"

namespace {

class FakePurgeServices : public IPurgeServices {
 public:
  // A refusal is S_FALSE, which SUCCEEDED also accepts, so the code under test has to tell it
  // apart from S_OK. The table is noted before the answer, so refused tables appear in asked as
  // well.
  HRESULT CanDeleteItems(const CRemApiLinkXPtr&, const CBstr& table) override {
    asked.push_back(table.Str());
    return table.Str() == refusedTable ? S_FALSE : S_OK;
  }
  // There are two ways to say no: the flag for a plain refusal and the returned code for a check
  // that itself failed.
  HRESULT CanModifyFieldNotOwnerOnly(const CRemApiLinkXPtr&, const CBstr& table, const CBstr& field,
                                     bool* allowed) override {
    asked.push_back(table.Str() + u"." + field.Str());
    *allowed = statusAllowed;
    return fieldCheck;
  }
  void AnnounceTestInstanceChanged(CProjectData&, LONG first, LONG second, LONG third) override {
    announced.emplace_back(first, second, third);
  }

  std::u16string refusedTable;
  bool statusAllowed = true;
  HRESULT fieldCheck = S_OK;
  std::vector<std::u16string> asked;
  std::vector<std::tuple<LONG, LONG, LONG>> announced;
};

// A link with an open project whose store is in the project map.
class Purge : public ::testing::Test {
 protected:
  void SetUp() override {
    link.SetServer(&server);
    link.NewContext();
    // The login info has to exist before the session, whose constructor takes it. The texts h, D
    // and PURGE given to the session are the same ones that make up key, under which the store is
    // attached below.
    link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"purger"), CBstr(), 0, 0,
                                                             CBstr(), CBstr(), CBstr(), CBstr());
    link.Context()->userSession = std::make_unique<CQvUserSession>(link.Context()->loginInfo.Get(), CBstr(),
                                                                   CBstr(u"h"), CBstr(u"D"), CBstr(u"PURGE"), CBstr(),
                                                                   CBstr(), CBstr(), 0, CBstr());
    data = AttachProjectData(key, user, CBstr());
    // The handler reads answerText when the server is called, so a test may set it after SetUp.
    QV_FAKE_SERVER_ON(server, PurgeRuns, [this](BSTR request, BSTR* answer) {
      sent.emplace_back(qv::BstrView(request));
      *answer = qv::AllocBstr(answerText.View());
      return S_OK;
    });
  }
  void TearDown() override {
    // The fixture's own reference goes first, then the store is detached from the map.
    data = RefPtr<CProjectData>();
    DetachProjectData(key, user, 0);
    link.SetServer(nullptr);
  }

  // The date 2024-03-01 as a VT_DATE variant; the request is expected to carry it as 3/1/2024.
  static VARIANT March1st() {
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 1;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DATE;
    SystemTimeToVariantTime(&time, &value.date);
    return value;
  }

  CBstr key{u"h@@D@@PURGE"};
  CBstr user{u"purger"};
  qv::testing::FakeServerApi server;
  CRemApiLinkXPtr link;
  RefPtr<CProjectData> data;
  FakePurgeServices services;
  std::vector<std::u16string> sent;
  CBstr answerText;
};

TEST_F(Purge, PurgedRunsLeaveTheDataCacheAndChangedTestInstancesAreAnnounced) {
  // Two runs are cached but the server's answer names only 11, so the test can tell dropping the
  // purged run from emptying the whole cache.
  data->PutDataCacheEntry(CBstr(RUN_TABLE), CBstr(u"11"), CBstr(u"{RN_RUN_ID:11}"));
  data->PutDataCacheEntry(CBstr(RUN_TABLE), CBstr(u"12"), CBstr(u"{RN_RUN_ID:12}"));
  CFrec runs;
  runs.Add(u"ID", u"11");
  runs.EndRecord();
  CFrec tests;
  // One changed test instance: the three numbers between the tildes arrive as the announcement (4,
  // 5, 6).
  tests.Add(u"ID", u"4~5~6");
  tests.EndRecord();
  CFrec answer;
  // Each field of the answer holds the text of a whole record set, so the answer is nested two
  // levels deep.
  answer.Add(u"RUNS", runs.GetText());
  answer.Add(u"TSTESTS", tests.GetText());
  answerText = answer.WriteText();

  CPurgeRequest request;
  request.testSetFilter = u"1,2";
  request.unitCount = QvDATE_PURGE;
  ASSERT_EQ(PurgeRunsOnServer(link, &services, request, March1st(), IID_NULL), S_OK);

  ASSERT_EQ(sent.size(), 1u);
  CFrec record{CBstr(sent[0])};
  ASSERT_EQ(record.ReadRecord(), 1);
  EXPECT_EQ(record.Get(u"OLDERDATE").Str(), u"3/1/2024");
  EXPECT_EQ(record.Get(u"QvDATE_PURGE").Str(), u"5");
  // Pins the order of the checks: removal of runs, removal of steps, then the right to change the
  // status field.
  EXPECT_EQ(services.asked, (std::vector<std::u16string>{u"RUN", u"STEP", u"TESTCYCL.TC_STATUS"}));
  CBstr text;
  // TakeDataCacheEntry gives 0 when the entry was found, so a nonzero result means the run is
  // gone.
  EXPECT_NE(data->TakeDataCacheEntry(CBstr(RUN_TABLE), CBstr(u"11"), text), 0) << "purged run still cached";
  EXPECT_EQ(data->TakeDataCacheEntry(CBstr(RUN_TABLE), CBstr(u"12"), text), 0) << "other run dropped";
  EXPECT_EQ(services.announced, (std::vector<std::tuple<LONG, LONG, LONG>>{{4, 5, 6}}));
}

TEST_F(Purge, ARefusedCheckStopsThePurgeBeforeTheServer) {
  // Each row blocks one check and lets the others pass. In the last row the flag says allowed but
  // the check fails, and that error must win over the flag.
  const struct {
    const char* name;
    const char16_t* refusedTable;
    bool statusAllowed;
    HRESULT fieldCheck;
    HRESULT expected;
  } cases[] = {
      {"runs", u"RUN", true, S_OK, static_cast<HRESULT>(0x8004058E)},
      {"steps", u"STEP", true, S_OK, static_cast<HRESULT>(0x8004058E)},
      {"status", u"", false, S_OK, static_cast<HRESULT>(0x8004058E)},
      {"status check failed", u"", true, E_ACCESSDENIED, E_ACCESSDENIED},
  };
  VARIANT days;
  VariantInit(&days);
  days.vt = VT_I4;
  days.lVal = 30;
  for (const auto& c : cases) {
    FakePurgeServices refusing;
    refusing.refusedTable = c.refusedTable;
    refusing.statusAllowed = c.statusAllowed;
    refusing.fieldCheck = c.fieldCheck;
    EXPECT_EQ(PurgeRunsOnServer(link, &refusing, CPurgeRequest{}, days, IID_NULL), c.expected) << c.name;
    // Only the permission refusals carry this text; a failed field check passes its own code
    // through.
    if (c.expected == static_cast<HRESULT>(0x8004058E)) {
      EXPECT_EQ(qv::testing::TakeThreadErrorDescription(),
                u"You do not have the required permissions to execute this action.")
          << c.name;
    }
  }
  // Nothing installed checks nothing, so nothing is purged.
  EXPECT_EQ(PurgeRunsOnServer(link, nullptr, CPurgeRequest{}, days, IID_NULL), static_cast<HRESULT>(0x8004058E));
  // The list gathers requests over all cases above, so one look at the end covers each of them.
  EXPECT_TRUE(sent.empty());
}

TEST_F(Purge, FailuresAfterTheChecks) {
  VARIANT badDate;
  VariantInit(&badDate);
  badDate.vt = VT_DATE;
  // One day past the upper limit cannot be turned into a date. The checks have passed by then, but
  // the request must not reach the server.
  badDate.date = kOleDateUpperLimit + 1;
  EXPECT_EQ(PurgeRunsOnServer(link, &services, CPurgeRequest{}, badDate, IID_NULL), static_cast<HRESULT>(0x800413EC));
  EXPECT_TRUE(sent.empty());

  // The server's own failure, with its text.
  QV_FAKE_SERVER_ON(server, PurgeRuns, [](BSTR, BSTR*) {
    return Global::MakeError(static_cast<HRESULT>(0x80040E14), u"Purge refused by the server", GUID_NULL, GUID_NULL);
  });
  VARIANT days;
  VariantInit(&days);
  days.vt = VT_I4;
  days.lVal = 3;
  EXPECT_EQ(PurgeRunsOnServer(link, &services, CPurgeRequest{}, days, IID_NULL), static_cast<HRESULT>(0x80040E14));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Purge refused by the server");

  // The project went away while the server purged.
  QV_FAKE_SERVER_ON(server, PurgeRuns, [this](BSTR, BSTR* answer) {
    // Letting go of the store inside the server call makes it disappear after the checks and
    // before the answer is worked through, a moment a test cannot reach from outside.
    data = RefPtr<CProjectData>();
    DetachProjectData(key, user, 0);
    *answer = nullptr;
    return S_OK;
  });
  EXPECT_EQ(PurgeRunsOnServer(link, &services, CPurgeRequest{}, days, IID_NULL), static_cast<HRESULT>(0x80041392));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Invalid project data pointer.");
  data = AttachProjectData(key, user, CBstr());  // for TearDown
}

// The project's own checks: the customization's removal right on runs and
// steps, and the groups' right to change a test instance's status.
class PurgeWithProjectChecks : public Purge {
 protected:
  std::shared_ptr<qv::testing::FakeServiceMaker> maker = std::make_shared<qv::testing::FakeServiceMaker>();
  // Declared after maker because it takes maker in its initializer, and members are built in order
  // of declaration.
  qv::testing::InstalledServices installed{maker};
};

TEST_F(PurgeWithProjectChecks, TheCustomizationDecides) {
  const struct {
    const char* name;
    std::string failing;
    HRESULT failOn;
    // The groups that may change the status. The user is put in group 4, so {4} permits the change
    // and an empty set permits nobody.
    std::set<LONG> grant;
    bool sent;
  } cases[] = {
      {"permitted", "", S_OK, {4}, true},
      {"runs may not be removed", "CheckCanRemoveItem", S_FALSE, {4}, false},
      {"the status may not be changed", "", S_OK, {}, false},
  };
  VARIANT days;
  VariantInit(&days);
  days.vt = VT_I4;
  days.lVal = 30;
  // An answer without RUNS or TSTESTS, as these cases are only about whether the request goes out.
  answerText = u"{}";
  for (const auto& c : cases) {
    maker->customization->userGroups[u"purger"] = {4};
    maker->customization->fields[{u"TESTCYCL", u"TC_STATUS"}] = {c.grant, {}};
    maker->customization->failing = c.failing;
    maker->customization->failOn = c.failOn;
    sent.clear();
    // PurgeServices() supplies the project's own checks here, in place of the fixture's fake.
    EXPECT_EQ(PurgeRunsOnServer(link, &PurgeServices(), CPurgeRequest{}, days, IID_NULL),
              c.sent ? S_OK : static_cast<HRESULT>(0x8004058E))
        << c.name;
    EXPECT_EQ(sent.size(), c.sent ? 1u : 0u) << c.name;
  }
}

}  // namespace
