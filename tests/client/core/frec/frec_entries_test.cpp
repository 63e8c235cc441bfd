#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/records/frec.h"

namespace {

std::vector<std::u16string> Names(const CFrec& r) {
  std::vector<std::u16string> out;
  for (int i = 0; i < r.GetCount(); ++i) out.emplace_back(r.GetNameAt(i).View());
  return out;
}

TEST(FrecEntries, LookupFoldsAsciiLettersOnly) {
  CFrec r;
  r.Add(u"Name", u"first");
  r.Add(u"NAME", u"second");
  r.Add(u"\u00e9t\u00e9", u"accented");
  EXPECT_EQ(r.Get(u"nAmE").View(), u"first");
  EXPECT_EQ(r.IndexOf(u"name"), 0);
  EXPECT_EQ(r.Get(u"\u00e9t\u00e9").View(), u"accented");
  EXPECT_FALSE(r.Exists(u"\u00c9T\u00c9"));  // non-ASCII letters do not fold
  EXPECT_EQ(r.Get(static_cast<const OLECHAR*>(nullptr)).View(), u"");
  EXPECT_EQ(r.Get(u"missing").View(), u"");
  EXPECT_EQ(r.GetLong(u"missing"), 0);
  EXPECT_EQ(r.GetValueAt(3).View(), u"");
  EXPECT_EQ(r.GetNameAt(-1).View(), u"");
}

TEST(FrecEntries, ChangingEntries) {
  CFrec r;
  r.Add(u"a", u"1");
  r.Add(u"b", u"2");
  r.Add(u"c", u"3");
  EXPECT_EQ(r.Remove(u"A"), 0);
  EXPECT_EQ(Names(r), (std::vector<std::u16string>{u"c", u"b"}));  // the last one moved up
  EXPECT_EQ(r.Remove(u"a"), -1);
  EXPECT_EQ(r.RemoveAt(5), -1);
  EXPECT_EQ(r.RemoveAt(1), 0);
  EXPECT_EQ(Names(r), (std::vector<std::u16string>{u"c"}));

  EXPECT_EQ(r.Set(u"C", u"new"), 0);
  EXPECT_EQ(r.GetCount(), 1);
  EXPECT_EQ(r.Get(u"c").View(), u"new");
  EXPECT_EQ(r.AddOrReplace(u"d", u"4"), 0);
  EXPECT_EQ(r.GetCount(), 2);
  EXPECT_EQ(r.SetValueAt(1, u"four"), 0);
  EXPECT_EQ(r.SetValueAt(2, u"x"), -1);
  EXPECT_EQ(r.GetValueAt(1).View(), u"four");
  EXPECT_EQ(r.GetBoolAt(1), VARIANT_FALSE);
  r.SetValueAt(1, u"yes");
  EXPECT_EQ(r.GetBoolAt(1), VARIANT_TRUE);  // begins with y
}

TEST(FrecEntries, AddingAValueOfTheSameRecord) {
  CFrec r;
  r.Add(u"short", u"v");
  // Enough entries that the table grows while a short text of its own is
  // being copied.
  for (int i = 0; i < 300; ++i) r.Add(u"copy", r.Get(u"short"));
  for (int i = 1; i < r.GetCount(); ++i) ASSERT_EQ(r.GetValueAt(i).View(), u"v") << i;
}

// What a reader hands out by reference stays in place while further entries
// are added, also past the size the table starts with, and through a record
// read over a smaller earlier one.
TEST(FrecEntries, ReferencesSurviveAddingEntries) {
  CFrec r;
  r.Add(u"first", u"one");
  const CBstr& byName = r.Get(u"first");
  const CBstr& byIndex = r.GetValueAt(0);
  const CBstr& name = r.GetNameAt(0);
  for (int i = 0; i < 1000; ++i) r.Add(u"more", u"x");
  EXPECT_EQ(byName.View(), u"one");
  EXPECT_EQ(byIndex.View(), u"one");
  EXPECT_EQ(name.View(), u"first");

  r.SetText(u"{a:1}{a:2,b:3,c:4}");
  ASSERT_EQ(r.ReadRecord(), 1);
  const CBstr& a = r.Get(u"a");
  ASSERT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(a.View(), u"2");  // the same entry, now of the second record
}

// A value or the whole text handed over leaves the record as if the value
// or text had been emptied, in records read and built, small and indexed.
TEST(FrecEntries, TakingValuesAndTextOver) {
  for (const int extra : {0, 40}) {
    SCOPED_TRACE(extra);
    CFrec built;
    built.Add(u"Inner", u"{a:1,b:\"two\"}");
    for (int i = 0; i < extra; ++i) {
      built.Add(std::u16string{u'p', static_cast<char16_t>(u'a' + i % 26), static_cast<char16_t>(u'a' + i / 26)}, u"x");
    }
    built.Add(u"Last", u"end");
    CFrec read(built.WriteText());
    ASSERT_EQ(read.ReadRecord(), 1);

    for (CFrec* r : {&built, &read}) {
      const CBstr inner = r->TakeValue(u"inner");
      EXPECT_EQ(r->Get(u"Inner").View(), u"");
      EXPECT_EQ(r->Get(u"Last").View(), u"end");
      EXPECT_EQ(r->TakeValue(u"missing").View(), u"");
      EXPECT_EQ(r->GetCount(), extra + 2);

      CFrec nested(CBstr{inner});
      ASSERT_EQ(nested.ReadRecord(), 1);
      EXPECT_EQ(nested.Get(u"b").View(), u"two");
    }
    CFrec again(built.WriteText());
    ASSERT_EQ(again.ReadRecord(), 1);
    EXPECT_EQ(again.Get(u"Inner").View(), u"");
    EXPECT_EQ(again.Get(u"Last").View(), u"end");

    built.EndRecord();
    const CBstr text = built.TakeText();
    EXPECT_EQ(built.ReadRecord(), 0);
    EXPECT_EQ(built.GetText().View(), u"");
    CFrec adopted;
    adopted.AdoptText(CBstr(text));
    EXPECT_EQ(adopted.GetText().View(), text.View());
    ASSERT_EQ(adopted.ReadRecord(), 1);
    EXPECT_EQ(adopted.Get(u"Last").View(), u"end");
  }
}

// Large records use a name index; it must answer exactly like a scan
// through every kind of change.
TEST(FrecEntries, ManyEntriesAnswerLikeFewEntries) {
  CFrec r;
  std::vector<std::pair<std::u16string, std::u16string>> model;
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(r.GetCount(), static_cast<int>(model.size()));
    for (int probe = 0; probe < 400; ++probe) {
      const std::u16string name = u"Field_" + std::u16string(1, u'A' + probe % 26) + std::u16string(probe / 26 + 1, u'x');
      int expected = -1;
      for (std::size_t i = 0; i < model.size(); ++i) {
        if (model[i].first.size() == name.size()) {
          bool same = true;
          for (std::size_t k = 0; k < name.size() && same; ++k) {
            auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
            same = fold(model[i].first[k]) == fold(name[k]);
          }
          if (same) {
            expected = static_cast<int>(i);
            break;
          }
        }
      }
      ASSERT_EQ(r.IndexOf(name), expected) << probe;
    }
  };
  for (int i = 0; i < 300; ++i) {
    const std::u16string name = u"field_" + std::u16string(1, u'a' + i % 26) + std::u16string(i / 26 + 1, u'x');
    const std::u16string value(1, static_cast<char16_t>(u'0' + i % 10));
    r.Add(name, value);
    model.emplace_back(name, value);
    if (i == 20) check("after crossing into indexed lookups");
  }
  r.Add(u"FIELD_AX", u"duplicate");  // a later duplicate never hides the first
  model.emplace_back(u"FIELD_AX", u"duplicate");
  check("after adding");
  r.Remove(u"field_ax");
  model[0] = model.back();
  model.pop_back();
  check("after removing");
  r.SetText(r.WriteText());
  ASSERT_EQ(r.ReadRecord(), 1);
  check("after reading back");
}

}  // namespace
