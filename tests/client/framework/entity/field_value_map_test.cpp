// An entity's field values: names in any case, the modified mark and the
// original value, undo, the values a post sends, and the temporary ids of
// entities not yet on the server.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/framework/entity/field_value_map.h"
#include "client/framework/entity/virtual_ids.h"

namespace {

class FieldValueMapTest : public ::testing::Test {
 protected:
  // Entries come before the record because ApplyRecord fills only fields that have one: BG_OTHER
  // is dropped, while TS_VC_VERSION_NUMBER is the exception that gets its own entry.
  FieldValueMapTest() {
    map.AddEntry(CBstr(u"BG_STATUS"), 0);
    map.AddEntry(CBstr(u"BG_SUMMARY"), 0);
    map.AddEntry(CBstr(u"BG_VIRTUAL"), CFieldValueMap::kVirtualGroup);
    map.ApplyRecord(CBstr(u"{BG_STATUS:New,BG_SUMMARY:,BG_VIRTUAL:v,BG_OTHER:x,TS_VC_VERSION_NUMBER:3}"));
  }
  CFieldValueMap map;
};

TEST_F(FieldValueMapTest, NamesIgnoreCaseAndUnknownNamesHaveNoEntry) {
  CBstr value;
  ASSERT_TRUE(map.GetValue(CBstr(u"bg_status"), value));
  EXPECT_EQ(value.Str(), u"New");
  EXPECT_FALSE(map.Has(CBstr(u"BG_OTHER")));
  // Setting an unknown name fails and creates no entry.
  EXPECT_FALSE(map.SetValue(CBstr(u"BG_OTHER"), CBstr(u"y")));
  // The version number joins the virtual fields when it arrives.
  int group = -1;
  EXPECT_EQ(map.GetValueAndGroup(CBstr(u"TS_VC_VERSION_NUMBER"), value, group), 1);
  EXPECT_EQ(group, CFieldValueMap::kVirtualGroup);
  map.AddEntry(CBstr(u"BG_LATER"), 1);
  // The result has three states: 1 for an entry with a value, 0 for an entry whose value has not
  // been loaded, -1 for no entry.
  EXPECT_EQ(map.GetValueAndGroup(CBstr(u"BG_LATER"), value, group), 0);
  EXPECT_EQ(map.GetValueAndGroup(CBstr(u"BG_NONE"), value, group), -1);
}

TEST_F(FieldValueMapTest, PuttingBackTheOriginalClearsTheModifiedMark) {
  EXPECT_TRUE(map.SetValue(CBstr(u"BG_STATUS"), CBstr(u"Open")));
  EXPECT_TRUE(map.IsModified(CBstr(u"Bg_Status")));
  EXPECT_TRUE(map.SetValue(CBstr(u"BG_STATUS"), CBstr(u"Fixed")));
  // The original stays the loaded text through several changes; it does not become the previous
  // value, Open.
  EXPECT_EQ(map.GetOriginalValue(CBstr(u"BG_STATUS")).Str(), u"New");
  EXPECT_TRUE(map.SetValue(CBstr(u"BG_STATUS"), CBstr(u"new")));  // letter case counts in values
  EXPECT_TRUE(map.IsModified(CBstr(u"BG_STATUS")));
  EXPECT_TRUE(map.SetValue(CBstr(u"BG_STATUS"), CBstr(u"New")));
  EXPECT_FALSE(map.IsModified(CBstr(u"BG_STATUS")));
  EXPECT_FALSE(map.AnyModified());
}

TEST_F(FieldValueMapTest, UndoAndKeptValues) {
  map.SetValue(CBstr(u"BG_STATUS"), CBstr(u"Open"));
  map.UndoEntry(CBstr(u"BG_STATUS"));
  CBstr value;
  map.GetValue(CBstr(u"BG_STATUS"), value);
  EXPECT_EQ(value.Str(), u"New");
  EXPECT_FALSE(map.IsModified(CBstr(u"BG_STATUS")));

  // A kept value is what undo goes back to.
  map.SetValue(CBstr(u"BG_STATUS"), CBstr(u"Open"));
  // Keeping moves the undo point from the loaded New to Open, so undoing Fixed below stops at
  // Open.
  map.SetKept(CBstr(u"BG_STATUS"));
  map.SetValue(CBstr(u"BG_STATUS"), CBstr(u"Fixed"));
  map.UndoEntry(CBstr(u"BG_STATUS"));
  map.GetValue(CBstr(u"BG_STATUS"), value);
  EXPECT_EQ(value.Str(), u"Open");

  // An invalidated field has no value to read yet counts as modified. SetLoaded ends both states
  // and makes the loaded text the new original.
  map.Invalidate(CBstr(u"BG_STATUS"));
  EXPECT_FALSE(map.GetValue(CBstr(u"BG_STATUS"), value));
  EXPECT_TRUE(map.IsModified(CBstr(u"BG_STATUS")));
  map.SetLoaded(CBstr(u"BG_STATUS"), CBstr(u"Closed"));
  EXPECT_FALSE(map.IsModified(CBstr(u"BG_STATUS")));
  EXPECT_EQ(map.GetOriginalValue(CBstr(u"BG_STATUS")).Str(), u"Closed");
}

TEST_F(FieldValueMapTest, WhatAPostSends) {
  map.SetValue(CBstr(u"BG_STATUS"), CBstr(u"Open"));
  map.SetValue(CBstr(u"BG_SUMMARY"), CBstr(u"Crash"));
  map.SetValue(CBstr(u"BG_VIRTUAL"), CBstr(u"w"));
  CFrec now, before;
  // Three fields are modified but two are sent, because the virtual group is left out. Of those
  // two only BG_STATUS had a text before, so one old value goes along.
  map.CollectNewValues(now);
  map.CollectOldValues(before);
  EXPECT_EQ(now.GetCount(), 2);
  EXPECT_EQ(now.Get(u"BG_STATUS").Str(), u"Open");
  EXPECT_EQ(now.Get(u"BG_SUMMARY").Str(), u"Crash");
  EXPECT_FALSE(now.Exists(u"BG_VIRTUAL"));
  // An empty original is not sent.
  EXPECT_EQ(before.GetCount(), 1);
  EXPECT_EQ(before.Get(u"BG_STATUS").Str(), u"New");

  EXPECT_TRUE(map.HasModifiedOtherThan(CBstr(u"bg_status")));
  map.ClearModified(CBstr(u"BG_SUMMARY"));
  map.ClearModified(CBstr(u"BG_VIRTUAL"));
  // BG_STATUS is still modified here; the answer is false because the named field is left out,
  // whatever its letter case.
  EXPECT_FALSE(map.HasModifiedOtherThan(CBstr(u"bg_status")));
  map.ClearAllModified();
  EXPECT_FALSE(map.AnyModified());
}

TEST(VirtualIdsTest, EachTypeCountsDownFromMinusTen) {
  // Type codes no other test of this program uses.
  EXPECT_EQ(NextVirtualId(9101), -10);
  EXPECT_EQ(NextVirtualId(9101), -11);
  EXPECT_EQ(NextVirtualId(9101), -12);
  // Each type has its own counter: 9102 starts at -10 although 9101 has reached -12, and 9101 then
  // goes on to -13.
  EXPECT_EQ(NextVirtualId(9102), -10);
  EXPECT_EQ(NextVirtualId(9101), -13);
}

}  // namespace
