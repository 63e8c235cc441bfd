// The customization's commit: the change texts of every section in their
// order, who may commit what, the risk-based testing validation, the
// server's failure and the answer applied to the sections, their cache
// files and the version; the lists committed alone.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "client/core/records/frec.h"
#include "client/entities/customization/cache_store.h"
#include "tests/client/entities/customization/commit/commit_fixture.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::customization::CacheStore;
using qv::customization::CCustomization;
using qv::customization::CCustomizationCommitter;
using qv::customization::CommitCall;
using qv::customization::CustomizationSetup;
using qv::testing::ChangingSection;
using qv::testing::FakeLists;
using qv::testing::FakePermissions;
using qv::testing::FakeRbt;
using qv::testing::NamesData;

// The product code sits in the low word: 1300 is 0x514, which gives 0x80040514.
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80040000u + 1300);
constexpr std::u16string_view kRefusedText = u"You do not have the required permissions to get customization object.";

// Gives the entry names in the order of the record. A text that does not read as one record gives
// an empty list, so a malformed request shows up as a failed comparison.
std::vector<std::u16string> EntryNames(const std::u16string& request) {
  CFrec record{CBstr(request)};
  std::vector<std::u16string> names;
  if (record.ReadRecord() != 1) return names;
  for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
  return names;
}

// The order of the members counts: commits_ is built on server_, and sections_ comes first so that
// its makers are registered before a customization is made and removed after the last one is gone.
class CustomizationCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server makes each committed section's rows from its change.
    for (const std::u16string& name : sections_.Names()) {
      commits_.SetApplier(name, [](const std::u16string& changes) { return NamesData({u"after " + changes}); });
    }
    server_.SetVersion(7);
  }

  // May be called several times in a test. The makers then run again and Section gives the new
  // objects, with empty changes and no grants, so a reference taken earlier no longer belongs to
  // the current customization. The servers and the cache folder are kept, and with them the count
  // of commits.
  void Make(bool background = false) {
    CustomizationSetup setup;
    setup.backgroundLoad = background;
    cache_ = std::make_shared<CacheStore>((scratch_ / "cust").string(), true);
    setup.cache = cache_;
    core_ = std::make_shared<CCustomization>(std::make_unique<qv::testing::CommitInProcessServer>(server_, commits_),
                                             setup);
    ASSERT_EQ(core_->InitSections(), S_OK);
    ASSERT_EQ(core_->StartAsyncLoad(), S_OK);
  }

  // Throws when the section has not been made or is not a T, so it can be used only after Make.
  template <class T = ChangingSection>
  T& Section(const std::u16string& name) {
    return sections_.Get<T>(name);
  }

  // Commits as a user of the groups' mask, holding the actions named.
  HRESULT Commit(const std::u16string& groups, std::set<std::u16string> actions = {},
                 const std::u16string& user = u"alice") {
    // The two callbacks are filled in below: one answers for the actions from the set given, the
    // other counts how often the committer reports the fields as committed.
    CommitCall call{*core_, CBstr(user), CBstr(groups), {}, {}};
    call.isActionAllowed = [actions](const CBstr& action) { return actions.count(action.Str()) != 0; };
    call.fieldsCommitted = [this] { ++fieldsCommitted_; };
    return CCustomizationCommitter().Commit(call);
  }

  HRESULT CommitLists(const std::u16string& groups) {
    // Both callbacks stay empty, so the commit of the lists has to manage without asking for an
    // action or reporting the fields.
    CommitCall call{*core_, CBstr(u"alice"), CBstr(groups), {}, {}};
    return CCustomizationCommitter().CommitLists(call);
  }

  qv::testing::CommitSections sections_;
  qv::testing::ScratchFolder scratch_;
  qv::gateway::CustomizationServer server_;
  qv::gateway::CustomizationCommitServer commits_{server_};
  std::shared_ptr<CacheStore> cache_;
  std::shared_ptr<CCustomization> core_;
  int fieldsCommitted_ = 0;
};

TEST_F(CustomizationCommit, WithoutChangesNothingIsPostedButTheRiskSetUpIsValidated) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // A mask without any group is enough here, because rights are asked for only where a section has
  // a change.
  EXPECT_EQ(Commit(u"0"), S_OK);
  EXPECT_TRUE(commits_.Commits().empty());
  EXPECT_EQ(Section<FakeRbt>(u"RBT").validations, 1);
  EXPECT_EQ(fieldsCommitted_, 0);

  // Being an administrator does not help against an invalid set-up. It is refused with its own
  // code, 1682, under the same text as a missing right.
  Section<FakeRbt>(u"RBT").valid = false;
  EXPECT_EQ(qv::testing::ProductErrorOf(Commit(u"8")), std::make_pair(1682u, std::u16string(kRefusedText)));
  EXPECT_TRUE(commits_.Commits().empty());

  // The set-up's own error ends the commit as it is.
  Section<FakeRbt>(u"RBT").failValidation = static_cast<HRESULT>(0x80040000u + 1680);
  // The set-up is still invalid as well, so this shows that a failed validation call takes
  // precedence over its result: the caller gets 1680 and not 1682.
  EXPECT_EQ(Commit(u"8"), static_cast<HRESULT>(0x80040000u + 1680));
}

TEST_F(CustomizationCommit, ARiskSetUpWithoutItsValidationRefusesEveryCommit) {
  // This replaces the fixture's maker of the same name and must come before Make, which creates
  // the sections. The plain section lacks ICommitValidation, and the commit then fails even for an
  // administrator with nothing to send.
  qv::customization::RegisterSectionMaker(
      u"RBT", [] { return std::make_shared<qv::testing::FakeSection>(*qv::customization::FindSection(u"RBT")); });
  ASSERT_NO_FATAL_FAILURE(Make());
  EXPECT_EQ(Commit(u"8"), E_FAIL);
}

TEST_F(CustomizationCommit, TheChangesGoOutInTheirOrderAndTheAnswerIsApplied) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // Set in another order than the request's.
  for (const std::u16string name : {u"Workflow", u"Types", u"BreakdownTypes", u"Actions", u"Users", u"Lists",
                                    u"Fields", u"RBT", u"KPITypes"}) {
    Section(name).changes = u"{CHANGE:" + name + u"}";
  }
  Section<FakePermissions>(u"Tables").changes = u"{CHANGE:Tables}";
  // The permissions object is one section with two change texts, and each gets an entry of its own
  // in the request.
  Section<FakePermissions>(u"Tables").ruleChanges = u"{CHANGE:Rules}";
  const CBstr versionBefore = core_->Version();

  // The action is needed although the user administers, because the KPI and breakdown types are
  // not covered by the administrator's right.
  ASSERT_EQ(Commit(u"8", {u"ac_KDW_Category"}), S_OK);

  const auto sent = commits_.Commits();
  ASSERT_EQ(sent.size(), 1u);
  // The committer sets the order: Workflow was changed first and goes last, and the rules follow
  // directly after their tables. Sections without a change, such as Modules, have no entry.
  EXPECT_EQ(EntryNames(sent[0]),
            (std::vector<std::u16string>{u"Users", u"Fields", u"Lists", u"Actions", u"Tables", u"TransitionsRules",
                                         u"KPITypes", u"BreakdownTypes", u"Types", u"RBT", u"Workflow"}));
  CFrec request{CBstr(sent[0])};
  ASSERT_EQ(request.ReadRecord(), 1);
  EXPECT_EQ(request.Get(u"TransitionsRules").Str(), u"{CHANGE:Rules}");
  EXPECT_EQ(request.Get(u"Users").Str(), u"{CHANGE:Users}");

  // The committed sections hold the server's rows, their cache files its
  // texts, and the version is the answer's.
  EXPECT_EQ(Section(u"Fields").rows, std::vector<std::u16string>{u"after {CHANGE:Fields}"});
  EXPECT_TRUE(Section(u"Fields").changes.empty());
  EXPECT_EQ(Section(u"Users").rows, std::vector<std::u16string>{u"after {CHANGE:Users}"});
  // The digest carries the version the commit produced: the server started at 7, so the committed
  // actions are now "Actions@8".
  EXPECT_EQ(core_->DigestOf(u"Actions").Str(), u"Actions@8");
  EXPECT_NE(versionBefore.Str(), u"8");
  EXPECT_EQ(core_->Version().Str(), u"8");
  for (const std::u16string name : {u"Fields", u"Types", u"Lists"}) {
    CFrec cached{cache_->Read(name)};
    ASSERT_EQ(cached.ReadRecord(), 1);
    EXPECT_EQ(cached.Get(u"DIGEST").Str(), name + u"@8");
  }
  EXPECT_EQ(fieldsCommitted_, 1);
  // Each section is told the text it sent (the users forget a new password
  // it carried then).
  EXPECT_EQ(Section(u"Users").afterCommits, 1);
  EXPECT_EQ(Section(u"Users").sentTexts, std::vector<std::u16string>{u"{CHANGE:Users}"});
  EXPECT_EQ(Section(u"Fields").afterCommits, 1);

  // Committed: nothing is left to send.
  EXPECT_EQ(Commit(u"8", {u"ac_KDW_Category"}), S_OK);
  EXPECT_EQ(commits_.Commits().size(), 1u);
}

TEST_F(CustomizationCommit, EachSectionNeedsItsRight) {
  // A right is a common bit of two hexadecimal masks. For the user "4", a grant of "C" (1100)
  // shares the bit 0100 and allows, while "2" (0010) shares none and refuses. The MAILCOND grant
  // that lets the fields through is not enough for the tables.
  struct Case {
    const char* what;
    std::u16string section;
    std::u16string groups;                      // the user's mask
    std::map<std::u16string, std::u16string> grants;  // table -> TB_GRANT_MODIFY
    std::set<std::u16string> actions;
    bool allowed;
  };
  // Group 0 ("8") administers; the user below is in group 1 ("4").
  const Case cases[] = {
      {"fields refused", u"Fields", u"4", {}, {}, false},
      {"fields by SYSTEM_FIELD", u"Fields", u"4", {{u"SYSTEM_FIELD", u"4"}}, {}, true},
      {"fields by MAILCOND", u"Fields", u"4", {{u"MAILCOND", u"4"}}, {}, true},
      {"fields by another group's grant", u"Fields", u"4", {{u"SYSTEM_FIELD", u"2"}}, {}, false},
      {"actions by GROUPS", u"Actions", u"4", {{u"GROUPS", u"4"}}, {}, true},
      {"rules need the fields' right", u"Tables", u"4", {{u"MAILCOND", u"4"}}, {}, false},
      {"modules", u"Modules", u"4", {{u"MODULES", u"4"}}, {}, true},
      {"modules refused", u"Modules", u"4", {{u"LISTS", u"4"}}, {}, false},
      {"groups", u"Groups", u"4", {{u"GROUPS", u"C"}}, {}, true},
      {"mail", u"MailConditions", u"4", {{u"MAILCOND", u"4"}}, {}, true},
      {"types", u"Types", u"4", {{u"REQ_TYPE", u"4"}}, {}, true},
      {"types refused", u"Types", u"4", {}, {}, false},
      {"administrator without the KPI action", u"KPITypes", u"8", {}, {}, false},
      {"KPI action", u"KPITypes", u"4", {}, {u"ac_KDW_Category"}, true},
      {"breakdown types go by the KPI action", u"BreakdownTypes", u"8", {}, {}, false},
      {"report templates: administrator", u"ReportProjectTemplates", u"8", {}, {}, true},
      {"report templates: action", u"ReportProjectTemplates", u"4", {}, {u"ac_reportTemplate_category"}, true},
      {"report templates refused", u"ReportProjectTemplates", u"4", {}, {u"ac_KDW_Category"}, false},
      {"administrator without the business views action", u"BusinessViews", u"8", {}, {}, false},
      {"business views action", u"BusinessViews", u"4", {}, {u"ac_business_views_category"}, true},
      {"workflow: anyone", u"Workflow", u"4", {}, {}, true},
      {"administrator", u"Modules", u"8", {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh customization for each case keeps the change of a refused commit from being judged
    // again in the next one.
    ASSERT_NO_FATAL_FAILURE(Make());
    Section<FakePermissions>(u"Tables").grants = c.grants;
    if (c.section == u"Tables") {
      Section<FakePermissions>(u"Tables").changes = u"{T:1}";
    } else {
      Section(c.section).changes = u"{X:1}";
    }
    // The commit server lives through all the cases and its list keeps growing, so the count is
    // compared with the one just before the commit.
    const std::size_t before = commits_.Commits().size();
    const HRESULT hr = Commit(c.groups, c.actions);
    if (c.allowed) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(commits_.Commits().size(), before + 1);
    } else {
      EXPECT_EQ(qv::testing::ProductErrorOf(hr), std::make_pair(1300u, std::u16string(kRefusedText)));
      EXPECT_EQ(commits_.Commits().size(), before);
    }
  }
}

TEST_F(CustomizationCommit, AUserWithoutTheUsersRightMayCommitOnlyHisOwnRecords) {
  // The change text holds one record per line, and each has to name the committing user. "ALICE"
  // matches alice, so case does not count, while one record of somebody else, or one without
  // US_USERNAME, refuses the whole text.
  struct Case {
    const char* what;
    std::u16string changes;
    bool allowed;
  };
  const Case cases[] = {
      {"his own record", u"{US_USERNAME:ALICE,US_EMAIL:a@x}", true},
      {"his own, then another user's", u"{US_USERNAME:alice}\n{US_USERNAME:bob}", false},
      {"another user's", u"{US_USERNAME:bob}", false},
      {"a record without a user", u"{US_EMAIL:a@x}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Make());
    Section(u"Users").changes = c.changes;
    // No grants are set, so the mask "4" gives no right to the users and the decision rests on the
    // records alone.
    const HRESULT hr = Commit(u"4");
    EXPECT_EQ(hr, c.allowed ? S_OK : kRefused);
  }
  // The USERS right covers every user.
  ASSERT_NO_FATAL_FAILURE(Make());
  Section<FakePermissions>(u"Tables").grants = {{u"USERS", u"4"}};
  Section(u"Users").changes = u"{US_USERNAME:bob}";
  EXPECT_EQ(Commit(u"4"), S_OK);
}

TEST_F(CustomizationCommit, OneForbiddenSectionStopsTheWholeCommit) {
  ASSERT_NO_FATAL_FAILURE(Make());
  Section<FakePermissions>(u"Tables").grants = {{u"SYSTEM_FIELD", u"4"}};
  Section(u"Fields").changes = u"{F:1}";    // allowed, and before
  Section(u"Modules").changes = u"{M:1}";   // forbidden
  // The fields pass their own check first, yet nothing is posted: the request goes out only when
  // all the changed sections have been allowed. The allowed change stays in its section.
  EXPECT_EQ(Commit(u"4"), kRefused);
  EXPECT_TRUE(commits_.Commits().empty());
  EXPECT_EQ(Section(u"Fields").changes, u"{F:1}");
  EXPECT_EQ(fieldsCommitted_, 0);
}

TEST_F(CustomizationCommit, ASectionThatCannotTellItsChangesEndsTheCommit) {
  ASSERT_NO_FATAL_FAILURE(Make());
  Section(u"Fields").changes = u"{F:1}";
  // The section's own error comes back unchanged, and the fields' change, though readable, is not
  // sent without the rest.
  Section(u"Modules").failChanges = E_OUTOFMEMORY;
  EXPECT_EQ(Commit(u"8"), E_OUTOFMEMORY);
  EXPECT_TRUE(commits_.Commits().empty());
}

TEST_F(CustomizationCommit, AServerFailureIs7204WithTheServersDescription) {
  ASSERT_NO_FATAL_FAILURE(Make());
  Section(u"Fields").changes = u"{F:1}";
  commits_.FailNext(static_cast<int>(0x80040000u + 2010), u"The customization is locked by bob.");
  EXPECT_EQ(qv::testing::ProductErrorOf(Commit(u"8")),
            std::make_pair(7204u, std::u16string(u"The customization is locked by bob.")));
  // The server records the request it fails, which tells this case from a refusal, where the list
  // stays empty.
  EXPECT_EQ(commits_.Commits().size(), 1u);
  // Nothing was applied: the change is still there, and the version too.
  EXPECT_EQ(Section(u"Fields").changes, u"{F:1}");
  EXPECT_EQ(core_->Version().Str(), u"7");
  EXPECT_EQ(fieldsCommitted_, 0);
  EXPECT_EQ(Section(u"Fields").afterCommits, 0);
}

TEST_F(CustomizationCommit, ACommitWaitsForTheBackgroundLoadAndReadsItsSections) {
  server_.SetSection(u"Lists", u"l1", NamesData({u"Severity"}, qv::customization::HeaderConvention::kReversed));
  // The server holds back its answer for the lists, so the load is certain to be unfinished when
  // the commit starts.
  server_.HoldRequestsNaming(u"Lists");
  ASSERT_NO_FATAL_FAILURE(Make(true));
  // Waits until the worker's request has arrived at the server. Without this the commit could
  // begin before the load had reached the lists.
  ASSERT_TRUE(server_.AwaitHeld());
  // Let go whether or not the commit is waiting yet: it reads the lists
  // once the worker has applied them, either way.
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server_.ReleaseHeld();
  });
  // Commit blocks this thread until the load is done, so the answer has to be released from
  // another one. Nothing between starting that thread and joining it may leave the test, because
  // destroying a joinable thread ends the process.
  const HRESULT hr = Commit(u"8");
  release.join();
  EXPECT_EQ(hr, S_OK);
  // The row shows that the load was finished first, and the count of reads that the commit then
  // asked the lists for their changes.
  EXPECT_EQ(Section(u"Lists").rows, std::vector<std::u16string>{u"Severity"});
  EXPECT_GE(Section(u"Lists").changeReads, 1);
}

TEST_F(CustomizationCommit, TheListsAloneGoOutWithoutAReload) {
  ASSERT_NO_FATAL_FAILURE(Make());
  // Nothing to send.
  EXPECT_EQ(CommitLists(u"4"), S_OK);
  EXPECT_TRUE(commits_.ListsCommits().empty());

  Section(u"Lists").changes = u"{LIST:new}";
  Section(u"Fields").changes = u"{F:1}";
  EXPECT_EQ(CommitLists(u"4"), kRefused);
  EXPECT_TRUE(commits_.ListsCommits().empty());

  // The answer is built from the text sent, so "{LIST:new}" comes back as "{DIFF:{LIST:new}}" and
  // ties the answer to this commit.
  commits_.SetListsDiffer([](const std::u16string& changes) { return u"{DIFF:" + changes + u"}"; });
  Section<FakePermissions>(u"Tables").grants = {{u"LISTS", u"4"}};
  ASSERT_EQ(CommitLists(u"4"), S_OK);
  ASSERT_EQ(commits_.ListsCommits().size(), 1u);
  EXPECT_EQ(EntryNames(commits_.ListsCommits()[0]), std::vector<std::u16string>{u"Lists"});
  EXPECT_EQ(Section<FakeLists>(u"Lists").answers, std::vector<std::u16string>{u"{DIFF:{LIST:new}}"});
  // Only the lists went; nothing was reloaded, the other sections keep
  // their changes.
  EXPECT_TRUE(commits_.Commits().empty());
  EXPECT_EQ(Section(u"Fields").changes, u"{F:1}");

  // The lists' fake keeps its change text when it is given an answer, so there is still something
  // to send and the failure is reached. It is reported as 7204 like that of a full commit.
  commits_.FailNext(static_cast<int>(0x80040000u + 2011), u"Lists are locked.");
  EXPECT_EQ(qv::testing::ProductErrorOf(CommitLists(u"4")), std::make_pair(7204u, std::u16string(u"Lists are locked.")));
}

}  // namespace
