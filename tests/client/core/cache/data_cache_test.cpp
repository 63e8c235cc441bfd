/*
 * Checks a cache of record texts filed under a table and a key: putting again merges, Take moves a
 * text out, and entries go by age. Expected contents are written as name and value pairs and pass
 * through CFrec in both directions, so comparisons cover names, values and their order, not the
 * raw text. Stamps and the current time are plain arguments, so no clock is involved.
 */
#include "client/core/project/data_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"

namespace {

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// An empty list gives the text of a record without entries, which the merge cases use on either
// side.
CBstr Record(const Pairs& pairs) {
  CFrec record;
  for (const auto& [name, value] : pairs) record.Add(name, value);
  return record.WriteText();
}

// Keeps the order of the record and the spelling of its names, so a comparison also notices moved
// entries or changed case.
Pairs Entries(const CBstr& text) {
  CFrec record(text);
  record.ReadRecord();
  Pairs pairs;
  for (int i = 0; i < record.GetCount(); ++i) pairs.emplace_back(record.GetNameAt(i).Str(), record.GetValueAt(i).Str());
  return pairs;
}

TEST(DataCache, MergeKeepsOldOrderAndTakesNewValues) {
  struct Case {
    Pairs oldRecord;
    Pairs newRecord;
    Pairs merged;
  };
  // A known name keeps its place and its old spelling and takes the new value; unknown names are
  // appended. Thus Name=x merged with NAME=y gives Name=y.
  const Case cases[] = {
      {{{u"A", u"1"}, {u"B", u"2"}}, {{u"B", u"3"}, {u"C", u"4"}}, {{u"A", u"1"}, {u"B", u"3"}, {u"C", u"4"}}},
      {{{u"A", u"1"}, {u"B", u"2"}}, {{u"B", u"$$$"}}, {{u"A", u"1"}, {u"B", u"$$$"}}},
      // A real "$$$" value that the old record lacks is kept, not taken
      // for a marker.
      {{{u"A", u"1"}}, {{u"C", u"$$$"}}, {{u"A", u"1"}, {u"C", u"$$$"}}},
      {{{u"Name", u"x"}}, {{u"NAME", u"y"}}, {{u"Name", u"y"}}},
      {{}, {{u"A", u"1"}}, {{u"A", u"1"}}},
      {{{u"A", u"1"}}, {}, {{u"A", u"1"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Entries(MergeRecordTexts(Record(c.oldRecord), Record(c.newRecord))), c.merged);
  }
}

TEST(DataCache, PutMergesAndTakeMovesOut) {
  CDataCache cache;
  EXPECT_TRUE(cache.Put(CBstr(u"BUG"), CBstr(u"1"), Record({{u"A", u"1"}, {u"B", u"2"}}), 100));
  // False means the text was merged into an existing entry. The table "bug" meets "BUG", so table
  // names ignore case.
  EXPECT_FALSE(cache.Put(CBstr(u"bug"), CBstr(u"1"), Record({{u"B", u"3"}, {u"C", u"4"}}), 200));
  EXPECT_EQ(cache.Count(), 1u);
  CBstr text;
  EXPECT_EQ(cache.Take(CBstr(u"BUG"), CBstr(u"1"), text), 0);
  EXPECT_EQ(Entries(text), (Pairs{{u"A", u"1"}, {u"B", u"3"}, {u"C", u"4"}}));
  EXPECT_EQ(cache.Take(CBstr(u"BUG"), CBstr(u"1"), text), 1);  // only once
  EXPECT_TRUE(text.IsEmpty());
  cache.Put(CBstr(u"BUG"), CBstr(u"2"), CBstr(), 100);
  EXPECT_EQ(cache.Take(CBstr(u"BUG"), CBstr(u"2"), text), 1);  // an empty text reads as missing
  EXPECT_EQ(cache.Count(), 0u);
}

TEST(DataCache, InvalidateByAge) {
  struct Case {
    // The age of the entry: its stamp is now minus this.
    LONGLONG stampedAgo;
    LONGLONG maxAge;
    int result;
    bool kept;
  };
  // An entry exactly as old as the maximum stays (60 of 60) and an older one goes (61). A maximum
  // of 0 removes even an entry of age 0. The result is 0 whenever the key is present, kept or not.
  const Case cases[] = {
      {60, 60, 0, true}, {61, 60, 0, false}, {0, 0, 0, false}, {1000, 0, 0, false},
  };
  const LONGLONG now = 1'000'000;
  for (const Case& c : cases) {
    CDataCache cache;
    cache.Put(CBstr(u"T"), CBstr(u"k"), Record({{u"A", u"1"}}), now - c.stampedAgo);
    EXPECT_EQ(cache.Invalidate(CBstr(u"T"), CBstr(u"k"), c.maxAge, now), c.result);
    EXPECT_EQ(cache.Count(), c.kept ? 1u : 0u) << c.stampedAgo;
  }
  CDataCache cache;
  EXPECT_EQ(cache.Invalidate(CBstr(u"T"), CBstr(u"k"), 0, now), 1);
  cache.Put(CBstr(u"T"), CBstr(u"a"), Record({{u"A", u"1"}}), now);
  cache.Put(CBstr(u"T"), CBstr(u"b"), Record({{u"A", u"1"}}), now);
  cache.Put(CBstr(u"U"), CBstr(u"a"), Record({{u"A", u"1"}}), now);
  EXPECT_EQ(cache.Invalidate(CBstr(u"T"), CBstr(u"missing"), 0, now), 1);
  EXPECT_EQ(cache.Invalidate(CBstr(u"T"), CBstr(), 0, now), 1);  // the whole table
  // Both entries of T are gone although the call returned 1, so that result does not mean nothing
  // was removed. The entry of U with the same key "a" stays.
  EXPECT_EQ(cache.Count(), 1u);
}

TEST(DataCache, RemoveAgedReportsWhatGoes) {
  CDataCache cache;
  cache.Put(CBstr(u"T"), CBstr(u"old"), Record({{u"A", u"1"}}), 100);
  cache.Put(CBstr(u"T"), CBstr(u"new"), Record({{u"A", u"1"}}), 150);
  std::vector<std::u16string> removed;
  // At time 150 the ages are 50 and 0. An age equal to the limit goes here, whereas Invalidate
  // keeps such an entry.
  cache.RemoveAged(50, 150, [&](const CBstr&, const CBstr& key) { removed.push_back(key.Str()); });
  EXPECT_EQ(removed, std::vector<std::u16string>{u"old"});
  EXPECT_EQ(cache.Count(), 1u);
}

}  // namespace
