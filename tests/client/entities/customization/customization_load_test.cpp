// Loading a customization against the gateway's customization server,
// in process: requests carry the digests the client holds, the cache
// files are applied first and rewritten only for sections that changed,
// a failed section stops the apply and keeps nothing, and the background
// sections are waited for by their readers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

#include "client/core/records/frec.h"
#include "client/entities/customization/customization.h"
#include "client/entities/customization/load_settings.h"
#include "platform/system/fake_clock.h"
#include "tests/client/entities/customization/customization_fixture.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::customization::CacheStore;
using qv::customization::CCustomization;
using qv::customization::CustomizationSetup;
using qv::testing::InProcessServer;
using qv::testing::NamesData;
using qv::testing::RecordingSections;

// The load tests put section texts and digests on an in-process server, start a customization over
// a scratch cache folder, then compare the requests the server logged, the digests the
// customization holds and the files on disk. A second customization made in the same test shares
// both server and folder, which is how a restart is played. Section makers are registered before
// the customization is made. The background tests hold the worker's request at the server, check
// what is true before its answer, and release it before they wait for the load or stop it. The
// last test checks the rules for background loading and the wait limit without loading anything.
constexpr HRESULT kLockError = static_cast<HRESULT>(0x80040000u + 1002);

// The entries of a request text, in order.
std::vector<std::pair<std::u16string, std::u16string>> EntriesOf(const std::u16string& request) {
  // The record is read before it is counted, and the index is the entry's place in the request.
  // Tests rely on that place when they look at entries[5] for Actions.
  CFrec record{CBstr(request)};
  record.ReadRecord();
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  for (int i = 0; i < record.GetCount(); ++i) entries.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return entries;
}

class CustomizationLoad : public ::testing::Test {
 protected:
  // Gives a customization whose sections are made but not loaded. Every call builds a new object
  // with its own wrapper of the shared server and a new store over the same folder, so a second
  // call finds the files the first one left. The check inside is an EXPECT because a fatal
  // assertion cannot be used in a function that returns a value.
  std::shared_ptr<CCustomization> Make(bool background) {
    CustomizationSetup setup;
    setup.backgroundLoad = background;
    setup.cache = std::make_shared<CacheStore>(Folder(), true);
    auto made = std::make_shared<CCustomization>(std::make_unique<InProcessServer>(server_), setup);
    EXPECT_EQ(made->InitSections(), S_OK);
    return made;
  }
  std::string Folder() const { return (scratch_.path() / "Customization").string(); }
  // Goes through a store of its own over the same folder, so the tests look at the path the
  // customization writes without knowing how section names become file names.
  std::string FileOf(const char16_t* section) const { return CacheStore(Folder(), true).PathOf(section); }
  // Ends a background load before the next step.
  static void Finish(const std::shared_ptr<CCustomization>& customization) {
    // A fatal failure here leaves only this helper; the calling test runs on.
    ASSERT_EQ(customization->Load(), S_OK);
  }

  qv::testing::ScratchFolder scratch_;
  // The in-process servers keep a reference to this object, so it has to outlive the
  // customizations. The tests hold those in locals, which are gone before the fixture's members.
  qv::gateway::CustomizationServer server_;
};

// Only Groups has data on the server, yet all 18 sections must be asked for: the request is built
// from the known sections, not from what the server happens to have.
TEST_F(CustomizationLoad, AnEmptyCacheSendsTheNeverLoadedDigestForEverySection) {
  server_.SetSection(u"Groups", u"g1", NamesData({u"admin"}));
  auto customization = Make(false);
  ASSERT_EQ(customization->StartAsyncLoad(), S_OK);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto entries = EntriesOf(requests[0]);
  // The order is checked as well as the names. Later tests index into it: Groups is 0, Fields 1,
  // Tables 3 and Actions 5, with Lists and Users at the end.
  const std::vector<std::u16string> order = {
      u"Groups", u"Fields", u"Modules", u"Tables", u"TransitionsRules", u"Actions", u"MailConditions", u"KPITypes",
      u"Types", u"RBT", u"BreakdownTypes", u"EntityAttributes", u"Relations", u"ReportProjectTemplates",
      u"EntitiesMetadata", u"BusinessViews", u"Lists", u"Users"};
  // Fatal, because the loop below indexes entries by the expected length.
  ASSERT_EQ(entries.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(entries[i].first, order[i]);
    EXPECT_EQ(entries[i].second, u"@$@") << i;
  }
  EXPECT_EQ(customization->DigestOf(u"Groups").Str(), u"g1");
  EXPECT_EQ(customization->Version().Str(), u"1");
}

TEST_F(CustomizationLoad, TheNextStartAppliesTheCacheAndRewritesOnlyChangedSections) {
  RecordingSections sections({u"Groups", u"Fields"});
  server_.SetSection(u"Groups", u"g1", NamesData({u"admin", u"viewer"}));
  server_.SetSection(u"Fields", u"f1", NamesData({u"BG_STATUS"}));
  server_.SetSection(u"Tables", u"t1", NamesData({u"BUG"}));
  // With background loading off the whole load has run when this call returns, so the cache files
  // can be looked at straight away.
  Make(false)->StartAsyncLoad();
  // Inode numbers are compared rather than times: two starts can fall within the same clock tick,
  // while a new file that replaces one still on disk has a different inode.
  struct stat groupsBefore {}, fieldsBefore {};
  ASSERT_EQ(stat(FileOf(u"Groups").c_str(), &groupsBefore), 0);
  ASSERT_EQ(stat(FileOf(u"Fields").c_str(), &fieldsBefore), 0);
  ASSERT_TRUE(std::filesystem::exists(FileOf(u"Tables")));

  // Only Fields moves on, from f1 to f2. Groups and Tables still match the cached digests, so the
  // server has no reason to send them.
  server_.SetSection(u"Fields", u"f2", NamesData({u"BG_STATUS", u"BG_PRIORITY"}));
  auto second = Make(false);
  ASSERT_EQ(second->StartAsyncLoad(), S_OK);
  const auto entries = EntriesOf(server_.Requests().back());
  // The request claims what the cache held, f1 for Fields although the server is already at f2.
  // That difference is what makes the server send Fields again.
  EXPECT_EQ(entries[0], std::make_pair(std::u16string(u"Groups"), std::u16string(u"g1")));
  EXPECT_EQ(entries[1], std::make_pair(std::u16string(u"Fields"), std::u16string(u"f1")));
  EXPECT_EQ(entries[3], std::make_pair(std::u16string(u"Tables"), std::u16string(u"t1")));
  EXPECT_EQ(server_.SentSections().back(), std::vector<std::u16string>{u"Fields"});
  // Groups came from the cache alone; Fields from the cache, then the server.
  EXPECT_EQ(sections[u"Groups"].rows, (std::vector<std::u16string>{u"admin", u"viewer"}));
  // The recorder keeps the last object made under a name, so these counts belong to the second
  // customization alone and do not include the first one's loads.
  EXPECT_EQ(sections[u"Groups"].loads, 1);
  // Two rows, not three: the row from the cached text must be cleared before the server's text is
  // loaded, or BG_STATUS would appear twice.
  EXPECT_EQ(sections[u"Fields"].rows, (std::vector<std::u16string>{u"BG_STATUS", u"BG_PRIORITY"}));
  EXPECT_EQ(sections[u"Fields"].loads, 2);
  struct stat groupsAfter {}, fieldsAfter {};
  ASSERT_EQ(stat(FileOf(u"Groups").c_str(), &groupsAfter), 0);
  ASSERT_EQ(stat(FileOf(u"Fields").c_str(), &fieldsAfter), 0);
  EXPECT_EQ(groupsAfter.st_ino, groupsBefore.st_ino);  // not rewritten

  EXPECT_NE(fieldsAfter.st_ino, fieldsBefore.st_ino);  // replaced by a new file
}

TEST_F(CustomizationLoad, TheWorkersCachedTextsKeepTheVersionTheForegroundGot) {
  server_.SetSection(u"Lists", u"l1", NamesData({u"Severity"}, qv::customization::HeaderConvention::kReversed));
  auto first = Make(true);
  ASSERT_EQ(first->StartAsyncLoad(), S_OK);
  // The load has to end before the stop, so that the Lists text is in the cache for the next
  // start.
  Finish(first);
  first->Stop(qv::customization::kMinimumWaitLimit);
  // The next start: the worker applies the cached "Lists" (no version in
  // it) after the foreground answer, then waits for the server.
  server_.SetVersion(7);
  // Set before the start; a hold placed later could miss the worker's request.
  server_.HoldRequestsNaming(u"Lists");
  auto second = Make(true);
  ASSERT_EQ(second->StartAsyncLoad(), S_OK);
  ASSERT_TRUE(server_.AwaitHeld());
  // The worker has already applied the cached Lists and is now stuck at the server. If a text
  // without a version could overwrite the stored one, this would be empty instead of 7.
  EXPECT_EQ(second->Version().Str(), u"7");
  // Released before the wait, since the load cannot end while its request is held.
  server_.ReleaseHeld();
  Finish(second);
  second->Stop(qv::customization::kMinimumWaitLimit);
}

TEST_F(CustomizationLoad, AFailedSectionStopsTheApplyAndIsNeitherCachedNorClaimed) {
  RecordingSections sections({u"Groups", u"Actions", u"Modules"});
  server_.SetSection(u"Groups", u"g1", NamesData({u"admin"}));
  // The first row loads and the second fails, so the section breaks down after it has already kept
  // ac_one.
  std::vector<qv::customization::SectionRow> failing = {{{u"NAME", u"ac_one"}}, {{u"FAIL", u"Y"}}};
  server_.SetSection(u"Actions", u"a1",
                     qv::customization::WriteSectionData({u"NAME", u"FAIL"}, failing,
                                                         qv::customization::HeaderConvention::kNamed)
                         .Str());
  // The tests write Modules with the positional header and Lists with the reversed one; the other
  // sections here use the named form.
  server_.SetSection(u"Modules", u"m1", NamesData({u"1"}, qv::customization::HeaderConvention::kPositional));
  auto customization = Make(false);
  EXPECT_EQ(customization->StartAsyncLoad(), E_FAIL);
  EXPECT_EQ(customization->DigestOf(u"Groups").Str(), u"g1");
  EXPECT_EQ(customization->DigestOf(u"Actions").Str(), u"@$@");
  EXPECT_EQ(customization->DigestOf(u"Modules").Str(), u"@$@");
  // Modules stands before Actions in the request but is applied after it, so the failure in
  // Actions means Modules is never given its rows.
  EXPECT_EQ(sections[u"Modules"].loads, 0);
  // A load that failed part way reports no version, although Groups was applied.
  EXPECT_TRUE(customization->Version().IsEmpty());
  // Groups was applied before the failure, so it keeps both its digest and its file.
  EXPECT_TRUE(std::filesystem::exists(FileOf(u"Groups")));
  EXPECT_FALSE(std::filesystem::exists(FileOf(u"Actions")));

  // Mended on the server under the same digest: the next start asks for
  // it in full, since the failed load claimed nothing.
  server_.SetSection(u"Actions", u"a1", NamesData({u"ac_one"}));
  auto again = Make(false);
  EXPECT_EQ(again->StartAsyncLoad(), S_OK);
  const auto entries = EntriesOf(server_.Requests().back());
  EXPECT_EQ(entries[0], std::make_pair(std::u16string(u"Groups"), std::u16string(u"g1")));
  // Had the failed start stored a1, the server would see matching digests and send nothing, and
  // the mended text would never arrive.
  EXPECT_EQ(entries[5], std::make_pair(std::u16string(u"Actions"), std::u16string(u"@$@")));
  EXPECT_EQ(again->DigestOf(u"Actions").Str(), u"a1");
  EXPECT_EQ(sections[u"Actions"].rows, std::vector<std::u16string>{u"ac_one"});
}

// No maker is registered for Fields, so there is no object to hand out. The caller's label becomes
// the start of the error text, and the code is 0x80040000 + 5200, that is 0x80041450.
TEST_F(CustomizationLoad, AGetterOfAMissingSectionSaysItIsNotInitialized) {
  auto customization = Make(false);
  ASSERT_EQ(customization->StartAsyncLoad(), S_OK);
  CComPtr<IDispatch> fields;
  const HRESULT hr = customization->GetSection(u"Fields", u"Customization fields", &fields);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x80040000u + 5200));
  EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"Customization fields are not initialized.");
  EXPECT_FALSE(fields);
}

TEST_F(CustomizationLoad, TheBackgroundSectionsLoadOnTheWorkerAndTheirReadersWaitForIt) {
  RecordingSections sections({u"Lists", u"Groups"});
  server_.SetSection(u"Groups", u"g1", NamesData({u"admin"}));
  server_.SetSection(u"Lists", u"l1", NamesData({u"Severity", u"Priority"}, qv::customization::HeaderConvention::kReversed));
  server_.HoldRequestsNaming(u"Lists");
  auto customization = Make(true);
  ASSERT_EQ(customization->StartAsyncLoad(), S_OK);
  ASSERT_TRUE(server_.AwaitHeld());

  // The foreground request names neither background section and asks for
  // the logged-in user alone. The worker's request may have reached the
  // server first: each is told by what it names.
  const auto requests = server_.Requests();
  // One request comes from the foreground and one from the worker. The held one is already in the
  // log, since it was recorded on arrival.
  ASSERT_EQ(requests.size(), 2u);
  const bool workerFirst = EntriesOf(requests.at(0)).front().first == u"Lists";
  const auto foreground = EntriesOf(requests.at(workerFirst ? 1 : 0));
  ASSERT_EQ(foreground.size(), 17u);
  EXPECT_EQ(foreground.back(), std::make_pair(std::u16string(u"Users"), std::u16string(u"LOAD_LOGGED_IN_USER")));

  // Nothing moves this clock, so the two waits below cannot run out; they can end only when the
  // worker's load does.
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use(clock);
  auto reader = std::async(std::launch::async, [&] {
    CComPtr<IDispatch> lists;
    return customization->GetSection(u"Lists", u"Customization lists", &lists);
  });
  auto changed = std::async(std::launch::async, [&] {
    VARIANT_BOOL answer = VARIANT_TRUE;
    const HRESULT hr = customization->IsChanged(&answer);
    return SUCCEEDED(hr) && answer == VARIANT_FALSE ? S_OK : hr;
  });
  // Without this the request could be released before the readers start, and they would pass
  // without having waited.
  ASSERT_TRUE(clock.AwaitBlockedWaiters(2));  // both wait for the Lists gate
  server_.ReleaseHeld();
  EXPECT_EQ(reader.get(), S_OK);
  EXPECT_EQ(changed.get(), S_OK);
  // Counted when the list object was handed out. Both rows were in by then; a reader let through
  // early would have seen 0.
  EXPECT_EQ(sections[u"Lists"].seenRowsAtQuery, 2u);
  const auto background = EntriesOf(requests.at(workerFirst ? 0 : 1));
  // The worker asks for Users in full, with the never-loaded digest: the logged-in user fetched by
  // the foreground does not count as having the section.
  EXPECT_EQ(background, (std::vector<std::pair<std::u16string, std::u16string>>{{u"Lists", u"@$@"}, {u"Users", u"@$@"}}));
  Finish(customization);
  customization->Stop(qv::customization::kMinimumWaitLimit);
}

TEST_F(CustomizationLoad, AReaderGivesUpOnlyWhenTheWorkerHangsPastTheWaitLimit) {
  RecordingSections sections({u"Lists"});
  server_.SetSection(u"Lists", u"l1", NamesData({u"Severity"}, qv::customization::HeaderConvention::kReversed));
  server_.HoldRequestsNaming(u"Lists");
  auto customization = Make(true);
  ASSERT_EQ(customization->StartAsyncLoad(), S_OK);
  ASSERT_TRUE(server_.AwaitHeld());
  qv::sys::FakeClock clock;
  qv::sys::ScopedSystemClock use(clock);
  auto changed = std::async(std::launch::async, [&] {
    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = customization->IsChanged(&answer);
    // The description belongs to the thread that failed, so it is taken here and not in the test's
    // own thread.
    return std::make_pair(hr, qv::testing::TakeThreadErrorDescription());
  });
  // The reader must be waiting before the clock moves, as its limit runs from the moment its wait
  // begins.
  ASSERT_TRUE(clock.AwaitBlockedWaiters(1));
  // The setup names no limit, and 60000 ms is enough to end the wait.
  clock.Advance(std::chrono::milliseconds(60000));
  const auto [hr, text] = changed.get();
  EXPECT_EQ(hr, kLockError);
  EXPECT_EQ(text, u"Asynchronous customization loading: customization in use semaphore timeout occurred.");
  // The reader has given up but the worker is still held at the server; it is let go so that the
  // stop can end it.
  server_.ReleaseHeld();
  customization->Stop(qv::customization::kMinimumWaitLimit);
}

// A users section that makes the logged-in user from a text of its own.
class UsersSection final : public qv::testing::RecordingSectionBase,
                           public qv::customization::ILoggedInUserSource {
 public:
  UsersSection() : RecordingSectionBase(*qv::customization::FindSection(u"Users")) {}
  HRESULT MakeLoggedInUser(const CBstr& text, IDispatch** user) override {
    // Stays empty until the method is called, which is how the test can tell that the foreground
    // answer reached it.
    madeFrom = text.Str();
    // The tests only need some object for the user, so the base class's list serves.
    return QueryDispatch(user);
  }
  HRESULT FindUser(const CBstr&, IDispatch** user) override { return QueryDispatch(user); }
  std::u16string madeFrom;
};

TEST_F(CustomizationLoad, TheForegroundAsksForTheLoggedInUserAlone) {
  std::shared_ptr<UsersSection> users;
  // The maker writes to a local of this test, so it is taken out of the registry at the end; a
  // later test calling it would write to a variable that no longer exists.
  qv::customization::RegisterSectionMaker(u"Users", [&users]() { return users = std::make_shared<UsersSection>(); });
  server_.SetSection(u"Users", u"u1", NamesData({u"alice", u"bob"}));
  server_.HoldRequestsNaming(u"Lists");
  auto customization = Make(true);
  ASSERT_EQ(customization->StartAsyncLoad(), S_OK);
  ASSERT_TRUE(server_.AwaitHeld());
  // The users section itself is still the worker's to load.
  ASSERT_TRUE(users);
  EXPECT_FALSE(users->madeFrom.empty());
  // The logged-in user is ready while the section has no rows: the two arrive by different
  // requests.
  EXPECT_TRUE(users->rows.empty());
  CComPtr<IDispatch> user;
  EXPECT_EQ(customization->LoggedInUser(&user), S_OK);  // no wait for the worker
  EXPECT_TRUE(user);
  server_.ReleaseHeld();
  Finish(customization);
  customization->Stop(qv::customization::kMinimumWaitLimit);
  // Read after the stop, when the worker can no longer be changing the rows.
  EXPECT_EQ(users->rows, (std::vector<std::u16string>{u"alice", u"bob"}));
  qv::customization::RegisterSectionMaker(u"Users", {});
}

TEST(CustomizationSettings, BackgroundLoadAndWaitLimit) {
  using qv::customization::BackgroundLoadOn;
  struct Case {
    const char16_t* client;
    const char16_t* site;
    const char16_t* project;
    bool on;
  };
  // A site value of Y, in either case, turns background loading off unless the project says N. A
  // project's Y does nothing when the site says N. The client name in the last case turns it off
  // with both settings empty.
  const Case cases[] = {
      {u"", u"", u"", true},         {u"", u"Y", u"N", true},  {u"", u"y", u"", false},
      {u"", u"Y", u"Y", false},      {u"", u"N", u"Y", true},  {u"zephclient", u"", u"", false},
  };
  // The pointer difference is the index of the failing case.
  for (const Case& c : cases) EXPECT_EQ(BackgroundLoadOn(c.client, c.site, c.project), c.on) << &c - cases;
  using qv::customization::WaitLimitOf;
  // 60000 is both the default and the floor: 5000 is raised to it, text that is no number falls
  // back to it, and 120000 is kept.
  EXPECT_EQ(WaitLimitOf(u""), 60000u);
  EXPECT_EQ(WaitLimitOf(u"5000"), 60000u);
  EXPECT_EQ(WaitLimitOf(u"120000"), 120000u);
  EXPECT_EQ(WaitLimitOf(u"abc"), 60000u);
}

}  // namespace
