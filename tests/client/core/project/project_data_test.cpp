/*
 * Exercises CProjectData through the session text it is built from, its path and named-value
 * helpers, its ageing caches and the related data it keeps by entity key. The cache tests share a
 * fixture that installs a fake clock and restores the global settings, so age moves only when a
 * test advances that clock. Cleaning passes are called directly, but using a cache can also start
 * a background thread; tests that need quiet hold the store's lock or wait until that thread is
 * blocked. Where lists are cached, a reference-counting fake shows whether Shutdown let go of
 * them.
 */
#include "client/core/project/project_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "client/core/records/frec.h"
#include "client/core/module/module_settings.h"
#include "platform/system/fake_clock.h"

namespace {

// Built through CFrec and not as a literal, so the text has the record form that the store's
// constructor reads.
CBstr Session(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs) {
  CFrec record;
  for (const auto& [name, value] : pairs) record.Add(name, value);
  return record.WriteText();
}

TEST(ProjectData, FoldersLoseOneTrailingBackslash) {
  // The lower-case name still fills DBPath, so names in the session are matched without regard to
  // case.
  CProjectData data(Session({{u"dbpath", u"C:\\p\\"},
                             {u"BinDir", u"C:\\p\\bin\\\\"},
                             {u"ResultRepository", u"C:\\r\\"},
                             {u"OTHER_DIR", u"C:\\o\\"},
                             {u"RepositoryInDB", u"y"},
                             {u"VCS", u"N"},
                             {u"SKIP_DIR_PERM", u""},
                             {u"SubjectId", u"12"}}));
  EXPECT_EQ(data.DBPath.Str(), u"C:\\p");
  // Two trailing backslashes went in and one is left: the trim takes one character, not the whole
  // run.
  EXPECT_EQ(data.BinDir.Str(), u"C:\\p\\bin\\");
  // The trim does not reach every folder: ResultRepository and OTHER_DIR keep the backslash they
  // came with.
  EXPECT_EQ(data.ResultRepository.Str(), u"C:\\r\\");
  EXPECT_EQ(data.OTHER_DIR.Str(), u"C:\\o\\");
  EXPECT_EQ(data.RepositoryInDB, 1);
  EXPECT_FALSE(data.VCS);
  // The value was given as empty text and still counts as true: being present is enough. The store
  // built from empty text below, which lacks the name, has it false.
  EXPECT_TRUE(data.SKIP_DIR_PERM);
  EXPECT_EQ(data.SubjectId, 12);
  EXPECT_TRUE(data.TestRepository.IsEmpty());

  CProjectData empty(CBstr(u""));
  EXPECT_FALSE(empty.SKIP_DIR_PERM);
  EXPECT_EQ(empty.SubjectId, 0);
}

TEST(ProjectData, DirectoryPathByType) {
  CProjectData data(Session({{u"DBPath", u"db"},
                             {u"SharedDBPath", u"sdb"},
                             {u"AttachmentRepository", u"att"},
                             {u"SharedAttachmentRepository", u"satt"},
                             {u"OTHER_SHARE_DIR", u"sother"},
                             {u"SharedQvRepository", u"sqv"},
                             {u"ResourceRepository", u"res"}}));
  struct Case {
    LONG type;
    const char16_t* folder;
  };
  // Adding 128 to a type asks for the shared folder: 3 gives "att", and 131, which is 3 + 128,
  // gives "satt". 64 and 192 both give the shared folder, the only one of that pair set here. 256
  // has a folder but 384, its sum with 128, has none. A type without a folder gives empty text,
  // not an error, and so does a negative one.
  const Case cases[] = {
      {0, u"db"}, {128, u"sdb"}, {3, u"att"}, {131, u"satt"}, {132, u"sother"}, {64, u"sqv"}, {192, u"sqv"},
      {256, u"res"}, {384, u""}, {5, u""}, {133, u""}, {512, u""}, {-1, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(data.GetDirectoryPath(c.type).Str(), c.folder) << int(c.type);
}

TEST(ProjectData, SharedPathReplacesAWholeFolderPrefix) {
  CProjectData data(Session({{u"DBPath", u"C:\\Proj"},
                             {u"SharedDBPath", u"\\\\srv\\Proj"},
                             {u"TestRepository", u"C:\\Proj\\tests"},
                             {u"BinDir", u"C:\\Proj\\tests\\bin"},
                             {u"SharedBinDir", u"\\\\srv\\bin"}}));
  struct Case {
    const char16_t* path;
    const char16_t* shared;
  };
  // The comparison ignores case and the rest of the path is carried over as it was:
  // "c:\proj\a.txt" becomes "\\srv\Proj" followed by "\a.txt". A path equal to the folder is
  // replaced as well.
  const Case cases[] = {
      {u"c:\\proj\\a.txt", u"\\\\srv\\Proj\\a.txt"},
      {u"C:\\Proj", u"\\\\srv\\Proj"},
      {u"C:\\ProjOld\\a.txt", u"C:\\ProjOld\\a.txt"},  // not below the folder
      {u"D:\\other", u"D:\\other"},
  };
  for (const Case& c : cases) {
    CBstr path(c.path);
    data.ToSharedPath(path);
    EXPECT_EQ(path.Str(), c.shared);
  }
  // The first matching folder decides, even without a shared form.
  CProjectData noSharedTests(Session({{u"TestRepository", u"C:\\t"},
                                      {u"BinDir", u"C:\\t\\bin"},
                                      {u"SharedBinDir", u"\\\\srv\\bin"}}));
  // "C:\t" matches before "C:\t\bin" does. It has no shared form, so the search ends there and the
  // path stays, although BinDir could have given "\\srv\bin\x".
  CBstr path(u"C:\\t\\bin\\x");
  noSharedTests.ToSharedPath(path);
  EXPECT_EQ(path.Str(), u"C:\\t\\bin\\x");
  // An empty folder is no prefix of everything.
  CProjectData onlyShared(Session({{u"SharedDBPath", u"\\\\srv\\p"}}));
  // DBPath is empty here while its shared form is set. Taken as a prefix, it would put "\\srv\p"
  // before this path.
  CBstr any(u"C:\\x");
  onlyShared.ToSharedPath(any);
  EXPECT_EQ(any.Str(), u"C:\\x");
}

TEST(ProjectData, NamedValues) {
  CProjectData data(CBstr(u""));
  // A missing name is answered with the text "-1", so a caller cannot tell it from a stored value
  // of "-1".
  EXPECT_EQ(data.GetNamedValue(CBstr(u"a")).Str(), u"-1");
  data.SetNamedValue(CBstr(u"a"), CBstr(u"1"));
  data.SetNamedValue(CBstr(u"b"), CBstr(u"2"));
  // Setting a name again replaces its value: the next read gives "3", not "1".
  data.SetNamedValue(CBstr(u"a"), CBstr(u"3"));
  EXPECT_EQ(data.GetNamedValue(CBstr(u"a")).Str(), u"3");
  // Removes by content: "2" is the value of "b", so "b" goes while "a" stays for the next step.
  data.RemoveNamedValueByValue(CBstr(u"2"));
  EXPECT_EQ(data.GetNamedValue(CBstr(u"b")).Str(), u"-1");
  data.RemoveNamedValue(CBstr(u"a"));
  EXPECT_EQ(data.GetNamedValue(CBstr(u"a")).Str(), u"-1");
}

// Counts its references, so tests can see the caches let go.
class FakeList : public IUnknown {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    // Offers no interface at all, so a cache can work only with the pointer it was handed.
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  // Does not delete at zero, because the object lives on a test's stack.
  ULONG Release() override { return --refs; }
  // Starts at 1 for the test's own reference, so reading 1 after Shutdown means that each cache
  // reference was given back. It is atomic because a cleaning thread may release entries too.
  std::atomic<ULONG> refs{1};
};

// Keeps the global settings and the system clock from leaking between tests. The stores are locals
// of the test bodies, so they are gone before this fixture puts anything back.
class ProjectCaches : public ::testing::Test {
 protected:
  ~ProjectCaches() override { qv::core::Settings() = saved_; }

  // Copied while the fixture is constructed, before a test body can change a rate; the destructor
  // writes it back.
  qv::core::ModuleSettings saved_ = qv::core::Settings();
  qv::sys::FakeClock clock_;
  // Must stay below clock_: members are destroyed in reverse order, so the replacement ends before
  // the clock it refers to is gone.
  qv::sys::ScopedSystemClock use_{clock_};
};

TEST_F(ProjectCaches, ListRemovalModes) {
  CProjectData data(CBstr(u""));
  FakeList list;
  const CBstr table(u"BUG");
  for (const char16_t* key : {u"q1", u"q1~~a", u"q1~~b", u"Q1~~c", u"q2~~a"}) data.PutCachedList(7, table, CBstr(key), &list);
  CComPtr<IUnknown> found;
  // False means that the list was found; true reports a miss.
  EXPECT_FALSE(data.GetCachedList(7, table, CBstr(u"q1"), found));
  EXPECT_EQ(found.get(), &list);
  // The miss must also empty found, which stays in scope to the end: a reference left in it would
  // make the final count 2.
  EXPECT_TRUE(data.GetCachedList(8, table, CBstr(u"q1"), found));  // another link

  data.RemoveCachedLists(7, table, CBstr(u"q1"), 1);  // case-sensitive prefix "q1~~"
  // Of five lists "q1~~a" and "q1~~b" are gone. "q1" lacks the "~~", "Q1~~c" differs in case and
  // "q2~~a" has another prefix.
  EXPECT_EQ(data.CachedListCount(7, table), 3u);
  // Mode 0 takes the key as a whole, so just "q1" goes and "Q1~~c" and "q2~~a" remain.
  data.RemoveCachedLists(7, table, CBstr(u"q1"), 0);
  EXPECT_EQ(data.CachedListCount(7, table), 2u);
  // The key exists, yet mode 5 removes nothing.
  data.RemoveCachedLists(7, table, CBstr(u"q2~~a"), 5);
  EXPECT_EQ(data.CachedListCount(7, table), 2u);
  // With an empty key, mode 1 clears all lists of this link and table instead of looking for a
  // prefix.
  data.RemoveCachedLists(7, table, CBstr(), 1);
  EXPECT_EQ(data.CachedListCount(7, table), 0u);
  data.Shutdown();
  EXPECT_EQ(list.refs, 1u);
}

TEST_F(ProjectCaches, ADisconnectingLinksListsGoAndOnlyThose) {
  CProjectData data(CBstr(u""));
  FakeList list;
  const CBstr table(u"BUG");
  data.PutCachedList(7, table, CBstr(u"q"), &list);
  data.PutCachedList(8, table, CBstr(u"q"), &list);
  data.RemoveLinkLists(7);
  EXPECT_EQ(data.CachedListCount(7, table), 0u);
  EXPECT_EQ(data.CachedListCount(8, table), 1u);
  CComPtr<IUnknown> found;
  EXPECT_TRUE(data.GetCachedList(7, table, CBstr(u"q"), found));  // a miss, and a new empty cache
  EXPECT_FALSE(data.GetCachedList(8, table, CBstr(u"q"), found));
  EXPECT_EQ(found.get(), &list);
  // found owns a reference of its own, which has to go before the last count can speak for the
  // caches alone.
  found.Release();
  data.Shutdown();
  EXPECT_EQ(list.refs, 1u);  // only the test's own reference is left
}

TEST_F(ProjectCaches, ListCleaningAgesByKind) {
  qv::core::Settings().listCacheRate = 10;
  CProjectData data(CBstr(u""));
  FakeList list;
  struct Case {
    const char16_t* table;
    const char16_t* key;
    int livesSeconds;  // removed at this age, kept one second before
  };
  // With the rate at 10, the limits come to 1, 20, 100 and 120 times the rate. A grouping key
  // matches in any case but needs something after "~~GROUPING"; alone it ages like a plain key.
  // The table goes before the key: a grouping key in HOSTS lives 200 seconds, not 1200.
  const Case cases[] = {
      {u"BUG", u"plain", 10},     {u"BUG", u"~~GROUPING", 10}, {u"BUG", u"~~groupingX", 1200},
      {u"HOSTS", u"~~GROUPINGX", 200}, {u"CYCLE", u"x", 200},  {u"BP_STEP_PARAM", u"x", 1000},
  };
  for (const Case& c : cases) {
    data.RemoveCachedLists(1, CBstr(c.table), CBstr(), 1);
    data.PutCachedList(1, CBstr(c.table), CBstr(c.key), &list);
    // Stops one second short of the limit. The second step reaches it exactly, which shows that an
    // entry as old as the limit is already removed.
    clock_.Advance(std::chrono::seconds(c.livesSeconds - 1));
    data.CleanListCaches();
    EXPECT_EQ(data.CachedListCount(1, CBstr(c.table)), 1u) << c.livesSeconds;
    clock_.Advance(std::chrono::seconds(1));
    data.CleanListCaches();
    EXPECT_EQ(data.CachedListCount(1, CBstr(c.table)), 0u) << c.livesSeconds;
  }
  data.PutCachedList(1, CBstr(u"STEP"), CBstr(u"fresh"), &list);
  data.CleanListCaches();  // step lists never outlive a pass
  EXPECT_EQ(data.CachedListCount(1, CBstr(u"STEP")), 0u);
}

class FakeEntity : public ICachedEntity {
 public:
  // Fixes one of the two things that spare an entity from cleaning; the other is a reference held
  // outside the cache.
  explicit FakeEntity(bool modified = false) : modified_(modified) {}
  bool IsAnyFieldModified() const override { return modified_; }
  bool modified_;
};

TEST_F(ProjectCaches, ObjectCleaningSparesHeldAndModifiedEntities) {
  qv::core::Settings().objectCacheRate = 100;
  CProjectData data(CBstr(u""));
  // The cache is used under the store's lock, as its owner requires: the
  // cleaning thread started by the first use runs a pass of its own.
  const auto lock = data.Lock();
  CDispCache& cache = data.GetObjectCacheForTable(CBstr(u"BUG"));
  EXPECT_EQ(cache.Capacity(), 200u);
  EXPECT_EQ(data.GetObjectCacheForTable(CBstr(u"CONDITION")).Capacity(), 0u);
  // This reference stays alive through both passes, whereas the entity under "free" is referenced
  // by the cache alone.
  RefPtr<ICachedEntity> held(new FakeEntity());
  cache.Insert(CBstr(u"held"), held);
  cache.Insert(CBstr(u"modified"), RefPtr<ICachedEntity>(new FakeEntity(true)));
  cache.Insert(CBstr(u"free"), RefPtr<ICachedEntity>(new FakeEntity()));
  clock_.Advance(std::chrono::seconds(99));
  data.CleanObjectCaches();
  EXPECT_EQ(cache.Count(), 3u);
  // At 100 seconds the rate is reached: "free" goes, while "held" is still referenced and
  // "modified" has changes that dropping it would lose.
  clock_.Advance(std::chrono::seconds(1));
  data.CleanObjectCaches();
  EXPECT_EQ(cache.Count(), 2u);
  RefPtr<ICachedEntity> found;
  EXPECT_EQ(cache.Find(CBstr(u"free"), found), 1);
}

TEST_F(ProjectCaches, DataCacheAgesAndShutdownStopsEveryThread) {
  qv::core::Settings().dataCacheRate = 60;
  CProjectData data(CBstr(u""));
  bool objects = false, dataThread = false, lists = false;
  EXPECT_FALSE(data.ThreadsStarted(&objects, &dataThread, &lists));
  data.PutDataCacheEntry(CBstr(u"BUG"), CBstr(u"1"), CBstr(u"{A:1}"));
  // The data thread starts with a pass of its own; let it finish and pause
  // (its period is far beyond this test's time) before time moves, so that
  // only the passes below decide what ages out.
  ASSERT_TRUE(clock_.AwaitBlockedWaiters(1));
  clock_.Advance(std::chrono::seconds(60));
  // An entry exactly as old as the given limit is kept here, whereas CleanDataCache below removes
  // one that has just reached its rate of 60.
  EXPECT_EQ(data.InvalidateDataCache(CBstr(u"BUG"), CBstr(u"1"), 60), 0);  // 60 s old: kept
  data.PutDataCacheEntry(CBstr(u"BUG"), CBstr(u"2"), CBstr(u"{A:2}"));
  data.CleanDataCache();  // entry 1 is 60 s old: gone; entry 2 stays
  CBstr text;
  // 1 is a miss and 0 a hit.
  EXPECT_EQ(data.TakeDataCacheEntry(CBstr(u"BUG"), CBstr(u"1"), text), 1);
  EXPECT_EQ(data.TakeDataCacheEntry(CBstr(u"BUG"), CBstr(u"2"), text), 0);

  FakeList list;
  data.PutCachedList(3, CBstr(u"BUG"), CBstr(u"k"), &list);
  {
    // The returned cache is used under the store's lock. The block ends the hold before Shutdown
    // has to stop the cleaning threads.
    const auto lock = data.Lock();
    data.GetObjectCacheForTable(CBstr(u"BUG")).Insert(CBstr(u"e"), RefPtr<ICachedEntity>(new FakeEntity()));
  }
  data.PutDataCacheEntry(CBstr(u"BUG"), CBstr(u"3"), CBstr(u"{A:3}"));
  data.SetNamedValue(CBstr(u"n"), CBstr(u"v"));
  EXPECT_TRUE(data.ThreadsStarted(&objects, &dataThread, &lists));
  EXPECT_TRUE(objects && dataThread && lists);

  data.Shutdown();  // the threads are woken, not waited out
  EXPECT_FALSE(data.ThreadsStarted(&objects, &dataThread, &lists));
  EXPECT_EQ(list.refs, 1u);
  // The store can still be asked after Shutdown; it answers as if nothing had been cached or set.
  EXPECT_EQ(data.GetObjectCacheForTable(CBstr(u"BUG")).Count(), 0u);
  EXPECT_EQ(data.TakeDataCacheEntry(CBstr(u"BUG"), CBstr(u"3"), text), 1);
  EXPECT_EQ(data.GetNamedValue(CBstr(u"n")).Str(), u"-1");
  data.PutDataCacheEntry(CBstr(u"BUG"), CBstr(u"4"), CBstr(u"{A:4}"));
  EXPECT_FALSE(data.ThreadsStarted(&objects, &dataThread, &lists));  // never again
}

}  // namespace

namespace {

CBstr RelatedRecords(std::initializer_list<std::initializer_list<std::pair<const char16_t*, const char16_t*>>> records) {
  CFrec text;
  for (const auto& record : records) {
    for (const auto& [name, value] : record) text.Add(name, value);
    // Closes the record, so that the next CODE starts a new one instead of joining the names
    // already added.
    text.EndRecord();
  }
  return text.GetText();
}

TEST(ProjectData, TheRelatedDataOfAnAnswerIsKeptByEntityCodeAndIndex) {
  CProjectData data(CBstr(u""));
  const CBstr key(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:5");
  // Filled beforehand to show that a miss clears the caller's text and does not just leave it
  // alone.
  CBstr text(u"left over");
  EXPECT_EQ(data.GetCachedText(key, 17, text), 1);
  EXPECT_TRUE(text.IsEmpty());

  data.PutRelatedData(key, RelatedRecords({{{u"CODE", u"17"}, {u"DATA", u"{BG_LINKED:3}"}},
                                           {{u"CODE", u"9"}, {u"INDEX", u"2"}, {u"DATA", u"{LN_BUG_ID:5}"}},
                                           {{u"CODE", u"9"}, {u"INDEX", u"0"}, {u"DATA", u"{LN_BUG_ID:3}"}},
                                           {{u"CODE", u"x"}, {u"DATA", u"not kept"}},
                                           {{u"CODE", u"9"}, {u"INDEX", u"-1"}, {u"DATA", u"not kept"}}}));
  // A code's own text and its indexed texts are kept apart: 9 has only indexed ones, so asking
  // without an index gives nothing, and 17 is the reverse. kAllIndexes joins by index and not by
  // arrival: index 2 came first, yet the text of index 0 leads.
  struct Case {
    LONG code;
    std::optional<LONG> index;  // none: the code's own text
    const char16_t* text;
  } const cases[] = {
      {17, std::nullopt, u"{BG_LINKED:3}"},
      {9, std::nullopt, u""},
      {4, std::nullopt, u""},
      {9, 0, u"{LN_BUG_ID:3}"},
      {9, 2, u"{LN_BUG_ID:5}"},
      {9, 1, u""},
      {9, CRelatedDataCache::kAllIndexes, u"{LN_BUG_ID:3}{LN_BUG_ID:5}"},
      {17, CRelatedDataCache::kAllIndexes, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " index " << c.index.value_or(-100));
    const int missing = c.index ? data.GetCachedText2(key, c.code, *c.index, text) : data.GetCachedText(key, c.code, text);
    // 0 says that the entity has an entry, even where the text is empty, as for code 4, which was
    // not sent. Only an unknown entity gives 1.
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(text.Str(), c.text);
  }
  // Keys differ in the case of their letters only.
  EXPECT_EQ(data.GetCachedText(CBstr(u"domain:d~project:p~type:bug~id:5"), 17, text), 0);
  EXPECT_EQ(data.GetCachedText(CBstr(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:6"), 17, text), 1);

  // A later answer replaces the whole entry; values set one by one join it.
  data.PutRelatedData(key, RelatedRecords({{{u"CODE", u"9"}, {u"DATA", u"{ID:12}"}}}));
  data.SetCachedValue(key, 4, CBstr(u"four"));
  data.SetCachedValue(key, 9, 1, CBstr(u"{LN_BUG_ID:7}"));
  // The entry exists, hence 0, but code 17 went with the first answer.
  EXPECT_EQ(data.GetCachedText(key, 17, text), 0);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(data.GetCachedText(key, 9, text), 0);
  EXPECT_EQ(text.Str(), u"{ID:12}");
  EXPECT_EQ(data.GetCachedText(key, 4, text), 0);
  EXPECT_EQ(text.Str(), u"four");
  // Indexes 0 and 2 of the first answer are gone as well; only index 1, set after the replacement,
  // is left to join.
  EXPECT_EQ(data.GetCachedText2(key, 9, CRelatedDataCache::kAllIndexes, text), 0);
  EXPECT_EQ(text.Str(), u"{LN_BUG_ID:7}");

  // An answer without related records: the entity has none any more.
  data.PutRelatedData(key, CBstr());
  // An answer without records removes the entry itself, so this is a miss and not an empty text.
  EXPECT_EQ(data.GetCachedText(key, 9, text), 1);
  // Nothing outlives the project's close.
  data.SetCachedValue(key, 4, CBstr(u"four"));
  data.Shutdown();
  EXPECT_EQ(data.GetCachedText(key, 4, text), 1);
}

}  // namespace
