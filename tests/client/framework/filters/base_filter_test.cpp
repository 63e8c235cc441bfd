// The filter's state and its filter text: what the writer writes, what the
// reader takes back.
#include "client/framework/filters/base_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/core/records/frec.h"
#include "tests/client/framework/filters/filter_fields_fixture.h"

namespace {

using qv::testing::FakeFilterFields;
using qv::testing::kConditionError;
using qv::testing::TakeThreadErrorDescription;

// The result of put_Text for an older-layout record whose first numbered column name is empty. The
// tests compare it exactly, because a refused condition gives a different failure code.
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x800413EC);

// Gives each test a fresh filter bound to the BUG table and a fake field source. GoogleTest builds
// a new fixture object per test, so conditions, limits and cross filters do not carry over from
// one test to the next.
class BaseFilterTest : public ::testing::Test {
 protected:
  // The constructor body runs after the member initializers, so fields already points to its
  // object here although it is declared further down.
  BaseFilterTest() { filter.Bind(CBstr(u"BUG"), fields); }

  // Uses EXPECT rather than ASSERT because the method returns a value, and GoogleTest's fatal
  // assertions need a void function. After a failed get_Text the caller still gets whatever text
  // holds.
  std::u16string Text() {
    CBstr text;
    EXPECT_EQ(filter.get_Text(text), S_OK);
    return text.Str();
  }
  // One record of the text, as the record writer writes it.
  static std::u16string Record(std::initializer_list<std::pair<const char16_t*, const char16_t*>> entries) {
    // Building expected text through the same writer keeps quoting and line ends out of most
    // tests. The price is that a wrong layout would show on both sides of a comparison, so
    // WritesEachPartAsItsOwnRecord also spells out one record by hand.
    CFrec record;
    for (const auto& [name, value] : entries) record.Add(name, value);
    return record.WriteText().Str();
  }
  HRESULT Read(const std::u16string& text) { return filter.put_Text(CBstr(text)); }
  RefPtr<CFilterRec> Rec(const char16_t* column) { return filter.FindFilterRec(CBstr(column)); }

  // Shared with the filter, so columns a test adds after Bind are seen by it too. Declared before
  // filter, it is destroyed after it.
  std::shared_ptr<FakeFilterFields> fields = std::make_shared<FakeFilterFields>();
  CBaseFilter filter;
};

TEST_F(BaseFilterTest, NewAndClearedFiltersWriteTheMarkerAlone) {
  EXPECT_EQ(Text(), u"[Filter]");
  EXPECT_TRUE(filter.IsClear());
  // Sets a condition, a cross filter, a limit and the refresh flag, so that the two resets below
  // have something to remove.
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_STATUS"), CBstr(u"Open"), true), S_OK);
  filter.SetXFilter(CBstr(u"TEST-REQ"), VARIANT_TRUE, CBstr(u"[Filter]{\r\nColumnName:RQ_NAME\r\n}\r\n"));
  filter.SetFetchLimit(CBstr(u"10"));
  filter.SetForceRefresh(false);
  // Reading replaces the state and does not merge into it: a text without records drops the
  // condition, cross filter and limit set above, and keeps what stands before the marker as the
  // prefix.
  ASSERT_EQ(Read(u"abc[Filter]"), S_OK);
  EXPECT_EQ(Text(), u"abc[Filter]");
  // Clear goes further than reading an empty filter: the prefix goes as well, and the refresh flag
  // is back at true. The table binding stays, so the filter can be used again without another
  // Bind.
  filter.Clear();
  EXPECT_EQ(Text(), u"[Filter]");
  EXPECT_TRUE(filter.ForceRefresh());
  EXPECT_EQ(filter.TableName(), u"BUG");
}

TEST_F(BaseFilterTest, WritesEachPartAsItsOwnRecord) {
  RefPtr<CFilterRec> status;
  // The record handed out is the filter's own, not a copy. Order and direction set through the
  // pointer afterwards show up in the written text.
  ASSERT_EQ(filter.FindOrAddFilterRec(CBstr(u"BG_STATUS"), status), S_OK);
  ASSERT_EQ(status->SetVisual(CBstr(u"Open Or Fixed"), CBstr(u"BG_STATUS"), fields.get(), true), S_OK);
  status->order = 2;
  status->direction = 1;
  RefPtr<CFilterRec> priority;
  ASSERT_EQ(filter.FindOrAddFilterRec(CBstr(u"BG_PRIORITY"), priority), S_OK);
  ASSERT_EQ(priority->SetVisual(CBstr(u"urgent"), CBstr(u"BG_PRIORITY"), fields.get(), true), S_OK);
  // A case-sensitive record is written without NO_CASE. The status record keeps the default,
  // false, and therefore ends with an empty NO_CASE entry in the text expected below.
  priority->caseSensitive = true;
  // Neither condition nor sort key: no record.
  filter.FindOrAddFilterRec(CBstr(u"BG_SUMMARY"), status);
  // status has been pointed at the BG_SUMMARY record by the call above, so this flag does not
  // touch BG_STATUS. A case flag alone is not enough to get a record written.
  status->caseSensitive = true;
  filter.SetXFilter(CBstr(u"TEST-REQ"), VARIANT_FALSE, CBstr(u"[Filter]x"));
  filter.PutUFilter(CBstr(u"REQ"), CBstr(u"[Filter]y"));
  filter.SetFetchLimit(CBstr(u"10"));
  filter.SetDataLimit(CBstr(u"500"));

  // BG_PRIORITY was added second but is expected first, because records are ordered by column
  // name. Its logical text is the converted value, 2-High, while the visual text stays as typed,
  // urgent.
  const std::u16string priorityRecord = Record({{u"TableName", u"BUG"},
                                                {u"ColumnName", u"BG_PRIORITY"},
                                                {u"LogicalFilter", u"2-High"},
                                                {u"VisualFilter", u"urgent"}});
  // The parts after the columns have a fixed order: cross filters, further texts by entity type,
  // fetch limit, data limit. VARIANT_FALSE is written as N in EXISTS_IN_IDS.
  const std::u16string tail =
      Record({{u"FLT", u"[X]"}, {u"TYPE", u"TEST-REQ"}, {u"EXISTS_IN_IDS", u"N"}, {u"IN_IDS", u"[Filter]x"}}) +
      Record({{u"FLT", u"[U]"}, {u"TYPE", u"REQ"}, {u"IN_IDS", u"[Filter]y"}}) + Record({{u"FETCH_LIMIT", u"10"}}) +
      Record({{u"LIMIT", u"500"}});
  // The status record is written out literally to pin the layout itself: CRLF after each entry,
  // commas between entries, quotes around values with blanks, and the sort entries ahead of
  // NO_CASE.
  EXPECT_EQ(Text(), u"[Filter]" + priorityRecord +
                        u"{\r\nTableName:BUG,\r\nColumnName:BG_STATUS,\r\nLogicalFilter:\"Open Or Fixed\",\r\n"
                        u"VisualFilter:\"Open Or Fixed\",\r\nSortOrder:2,\r\nSortDirection:1,\r\nNO_CASE:\r\n}\r\n" +
                        tail);
  // A list request sends the logical conditions only.
  CBstr request;
  filter.WriteFilterRecord(request, true);
  EXPECT_EQ(request.Str().find(u"VisualFilter"), std::u16string::npos);
  EXPECT_NE(request.Str().find(u"LogicalFilter:2-High"), std::u16string::npos);
}

TEST_F(BaseFilterTest, RecordsComeInLowerCaseColumnOrder) {
  // This column tells the two possible orders apart. The underscore sorts after Z but before z, so
  // BGZ would come before BG_STATUS in upper case, while bgz comes after bg_status in lower case.
  fields->Add(u"BGZ", u"BUG", u"Z", 3);
  // Added in the reverse of the expected order and in mixed case, so insertion order cannot pass
  // for sorting. The text keeps the spelling each column was added with.
  for (const char16_t* column : {u"BGZ", u"bg_summary", u"BG_STATUS", u"BG_BUG_ID"}) {
    ASSERT_EQ(filter.PutFilter(CBstr(column), CBstr(u"1"), true), S_OK);
  }
  const std::u16string text = Text();
  const std::size_t id = text.find(u"ColumnName:BG_BUG_ID");
  const std::size_t status = text.find(u"ColumnName:BG_STATUS");
  const std::size_t summary = text.find(u"ColumnName:bg_summary");
  const std::size_t z = text.find(u"ColumnName:BGZ");
  // Checking z is enough. npos is the largest size_t value, so if z was found and the chain of
  // less-than comparisons holds, the other three were found as well.
  ASSERT_NE(z, std::u16string::npos);
  EXPECT_TRUE(id < status && status < summary && summary < z);
  // One record per column, whatever the case it is named in.
  ASSERT_EQ(filter.PutFilter(CBstr(u"bg_status"), CBstr(u"2"), true), S_OK);
  EXPECT_EQ(Rec(u"BG_STATUS")->Logical(), u"2");
}

TEST_F(BaseFilterTest, HistoryFiltersNameTheHistoryTable) {
  CBaseFilter history;
  // Takes no table name, unlike Bind; the written records name HISTORY by themselves.
  history.BindForHistory(fields);
  ASSERT_EQ(history.PutFilter(CBstr(u"HS_KEY"), CBstr(u"abc"), true), S_OK);
  CBstr text;
  history.get_Text(text);
  EXPECT_NE(text.Str().find(u"TableName:HISTORY,\r\nColumnName:HS_KEY"), std::u16string::npos);
}

TEST_F(BaseFilterTest, ReadsBackWhatItWrote) {
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_PRIORITY"), CBstr(u"urgent OR 1-Low"), true), S_OK);
  Rec(u"BG_PRIORITY")->order = 1;
  // The value holds the characters the record syntax is made of: apostrophes, a comma, a colon and
  // braces. The writer has to quote it so that the reader does not end the record early.
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_SUMMARY"), CBstr(u"'a \\'quoted\\' } value, with: {braces}'"), true), S_OK);
  Rec(u"BG_SUMMARY")->caseSensitive = true;
  // A record with a sort key and no condition must survive the round trip too.
  RefPtr<CFilterRec> sorted;
  filter.FindOrAddFilterRec(CBstr(u"BG_BUG_ID"), sorted);
  sorted->order = 3;
  sorted->direction = 1;
  filter.SetXFilter(CBstr(u"TEST-REQ"), VARIANT_FALSE, CBstr(u"[Filter]{\r\nColumnName:RQ_NAME\r\n}\r\n"));
  // Nested text that looks like the end of a record followed by a LIMIT record. If it leaked out
  // of its value, the data limit would read 1 instead of -2.
  filter.SetXFilter(CBstr(u"REQ-TEST"), VARIANT_TRUE, CBstr(u"x}\r\n{LIMIT:1}"));
  filter.PutUFilter(CBstr(u"TEST"), CBstr(u"\"[U]\"\\"));
  filter.SetFetchLimit(CBstr(u"10"));
  filter.SetDataLimit(CBstr(u"-2"));
  // The marker [Filter] is 8 characters long, so substr(8) is the records alone, and they are put
  // behind a new marker with a prefix in front. The text written after this first read is the
  // reference for the second filter.
  ASSERT_EQ(Read(u"pre[Filter]" + Text().substr(8)), S_OK);
  const std::u16string written = Text();

  CBaseFilter again;
  again.Bind(CBstr(u"BUG"), fields);
  ASSERT_EQ(again.put_Text(CBstr(written)), S_OK);
  CBstr rewritten;
  again.get_Text(rewritten);
  // Equal text shows that writing and reading are stable. The checks that follow look at the
  // parsed values, since a value lost on both sides would not show in the text.
  EXPECT_EQ(rewritten.Str(), written);
  EXPECT_EQ(again.Prefix(), u"pre");
  EXPECT_EQ(again.FindFilterRec(CBstr(u"BG_PRIORITY"))->Logical(), u"2-High OR 1-Low");
  EXPECT_EQ(again.FindFilterRec(CBstr(u"BG_PRIORITY"))->Visual(), u"urgent OR 1-Low");
  EXPECT_FALSE(again.FindFilterRec(CBstr(u"BG_PRIORITY"))->caseSensitive);
  EXPECT_TRUE(again.FindFilterRec(CBstr(u"BG_SUMMARY"))->caseSensitive);
  EXPECT_EQ(again.FindFilterRec(CBstr(u"BG_BUG_ID"))->order, 3);
  EXPECT_EQ(again.FindFilterRec(CBstr(u"BG_BUG_ID"))->direction, 1);
  CBaseFilter::CrossFilter cross;
  ASSERT_TRUE(again.GetXFilter(CBstr(u"REQ-TEST"), cross));
  EXPECT_EQ(cross.text, u"x}\r\n{LIMIT:1}");
  // Cross filter names are found in any case; this one was set as TEST-REQ.
  ASSERT_TRUE(again.GetXFilter(CBstr(u"test-req"), cross));
  EXPECT_EQ(cross.inclusive, VARIANT_FALSE);
  CBstr u;
  ASSERT_TRUE(again.GetUFilter(CBstr(u"TEST"), u));
  EXPECT_EQ(u, u"\"[U]\"\\");
  EXPECT_EQ(again.FetchLimit(), u"10");
  EXPECT_EQ(again.DataLimit(), u"-2");
}

TEST_F(BaseFilterTest, MarkerInAnyCaseStartsTheRecords) {
  const std::u16string record = Record({{u"ColumnName", u"BG_STATUS"}, {u"LogicalFilter", u"Open"}});
  // The same record is read with and without a prefix. Writing normalizes the marker to [Filter]
  // and adds the TableName and VisualFilter entries the input left out, but returns the prefix as
  // it was.
  for (const std::u16string& prefix : {std::u16string(), std::u16string(u"abc")}) {
    ASSERT_EQ(Read(prefix + u"[FILTER]" + record), S_OK);
    ASSERT_TRUE(Rec(u"BG_STATUS"));
    EXPECT_EQ(filter.Prefix().Str(), prefix);
    EXPECT_EQ(Text(), prefix + u"[Filter]" + Record({{u"TableName", u"BUG"}, {u"ColumnName", u"BG_STATUS"},
                                                    {u"LogicalFilter", u"Open"}, {u"VisualFilter", u"Open"}}));
  }
  // The marker in its own case comes first, whatever stands in front of it.
  ASSERT_EQ(Read(u"x[filter]y[Filter]" + record), S_OK);
  EXPECT_EQ(filter.Prefix(), u"x[filter]y");
  EXPECT_TRUE(Rec(u"BG_STATUS"));
}

TEST_F(BaseFilterTest, BlankTextChangesNothing) {
  ASSERT_EQ(filter.PutFilter(CBstr(u"BG_STATUS"), CBstr(u"Open"), true), S_OK);
  // S_FALSE is a success code, so SUCCEEDED holds for it. A caller that must know whether the text
  // was taken has to compare with S_OK.
  for (const char16_t* blank : {u"", u"   "}) EXPECT_EQ(Read(blank), S_FALSE);
  EXPECT_EQ(Rec(u"BG_STATUS")->Logical(), u"Open");
}

TEST_F(BaseFilterTest, CrossFilterInclusionAndFirstNameWins) {
  struct Case {
    const char16_t* exists;  // null: no entry
    VARIANT_BOOL inclusive;
  };
  // In these rows n or N excludes; a missing entry, an empty one or another letter leaves the
  // filter inclusive.
  const Case cases[] = {{nullptr, VARIANT_TRUE}, {u"", VARIANT_TRUE}, {u"x", VARIANT_TRUE},
                        {u"Y", VARIANT_TRUE},    {u"n", VARIANT_FALSE}, {u"N", VARIANT_FALSE}};
  for (const Case& c : cases) {
    CFrec record;
    record.Add(u"FLT", u"[x]");
    record.Add(u"TYPE", u"TEST-REQ");
    if (c.exists) record.Add(u"EXISTS_IN_IDS", c.exists);
    record.Add(u"IN_IDS", u"first");
    // The second record has the same type in another case and must not replace the first. Field
    // records work the other way round, where the last record of a column wins.
    ASSERT_EQ(Read(u"[Filter]" + record.WriteText().Str() +
                   Record({{u"FLT", u"[X]"}, {u"TYPE", u"test-req"}, {u"IN_IDS", u"second"}})),
              S_OK);
    CBaseFilter::CrossFilter cross;
    ASSERT_TRUE(filter.GetXFilter(CBstr(u"TEST-REQ"), cross));
    EXPECT_EQ(cross.inclusive, c.inclusive);
    EXPECT_EQ(cross.text, u"first");
  }
  // Any other FLT is a further text by entity type.
  ASSERT_EQ(Read(u"[Filter]" + Record({{u"FLT", u"[U]"}, {u"TYPE", u"REQ"}, {u"IN_IDS", u"a"}}) +
                 Record({{u"FLT", u"other"}, {u"TYPE", u"REQ"}, {u"IN_IDS", u"b"}})),
            S_OK);
  CBstr u;
  // Both records are stored under REQ, and the first one read keeps its place here as well.
  ASSERT_TRUE(filter.GetUFilter(CBstr(u"REQ"), u));
  EXPECT_EQ(u, u"a");
}

TEST_F(BaseFilterTest, FieldRecordsAsTheyAreRead) {
  // Logical alone is taken as it stands; a visual condition is checked and
  // converted again; the last record of a column wins.
  ASSERT_EQ(Read(u"[Filter]" + Record({{u"ColumnName", u"BG_STATUS"}, {u"LogicalFilter", u"Open Fixed"}}) +
                 Record({{u"ColumnName", u"BG_PRIORITY"}, {u"LogicalFilter", u"stale"}, {u"VisualFilter", u"urgent"}}) +
                 Record({{u"ColumnName", u"BG_BUG_ID"}, {u"LogicalFilter", u"1"}}) +
                 Record({{u"ColumnName", u"bg_bug_id"}, {u"LogicalFilter", u"5"}, {u"SortOrder", u"2"},
                         {u"SortDirection", u"x"}}) +
                 Record({{u"ColumnName", u"BG_SUMMARY"}, {u"SortDirection", u"1"}, {u"NO_CASE", u""}})),
            S_OK);
  // The checked path refuses Open Fixed because of its blank, so getting it back unchanged shows
  // that a lone logical text skips the check and is copied to the visual side.
  EXPECT_EQ(Rec(u"BG_STATUS")->Visual(), u"Open Fixed");
  EXPECT_EQ(Rec(u"BG_STATUS")->Logical(), u"Open Fixed");
  // The stored logical text, stale, is dropped: urgent is converted anew and gives 2-High.
  EXPECT_EQ(Rec(u"BG_PRIORITY")->Logical(), u"2-High");
  EXPECT_EQ(Rec(u"BG_BUG_ID")->Logical(), u"5");
  EXPECT_EQ(Rec(u"BG_BUG_ID")->order, 2);
  // A direction that is not a number reads as 0 and does not fail the record.
  EXPECT_EQ(Rec(u"BG_BUG_ID")->direction, 0);
  // Without SortOrder the direction is not read.
  EXPECT_EQ(Rec(u"BG_SUMMARY")->direction, 0);
  EXPECT_FALSE(Rec(u"BG_SUMMARY")->caseSensitive);
  // A record read without NO_CASE is case-sensitive, whereas one created by FindOrAddFilterRec
  // starts out insensitive.
  EXPECT_TRUE(Rec(u"BG_BUG_ID")->caseSensitive);
}

TEST_F(BaseFilterTest, SortKeyOfAColumnThatCannotBeFilteredReadsBack) {
  RefPtr<CFilterRec> notes;
  // Conditions on BG_NOTES are refused, but a sort key needs none. The reader must therefore not
  // run the condition check for a record without a condition.
  filter.FindOrAddFilterRec(CBstr(u"BG_NOTES"), notes);
  notes->order = 1;
  const std::u16string written = Text();
  ASSERT_EQ(Read(written), S_OK);
  EXPECT_EQ(Text(), written);
}

TEST_F(BaseFilterTest, ReadingStopsAtAMalformedRecordOrAFailingCondition) {
  // The quote before BG_BUG_ID is not closed, so the record cannot be parsed. Reading ends there
  // with S_OK, and the well-formed LIMIT record behind it is not applied.
  ASSERT_EQ(Read(u"[Filter]" + Record({{u"ColumnName", u"BG_STATUS"}, {u"LogicalFilter", u"Open"}}) +
                 u"{ColumnName:\"BG_BUG_ID}" + Record({{u"LIMIT", u"5"}})),
            S_OK);
  EXPECT_TRUE(Rec(u"BG_STATUS"));
  EXPECT_TRUE(filter.DataLimit().IsEmpty());

  EXPECT_EQ(Read(u"[Filter]" + Record({{u"ColumnName", u"BG_STATUS"}, {u"LogicalFilter", u"Open"}}) +
                 Record({{u"ColumnName", u"BG_BUG_ID"}, {u"VisualFilter", u"> 5 AND"}}) + Record({{u"LIMIT", u"5"}})),
            kConditionError);
  EXPECT_EQ(TakeThreadErrorDescription(),
            u"Filter error in field < Defect ID > : The Filter : > 5 AND , is ended by a Binary Relation");
  // A failed read is not rolled back. The record read before the failure stays, the failing one is
  // not added, and what follows it is not read, so the caller is left with a partly filled filter.
  EXPECT_TRUE(Rec(u"BG_STATUS"));
  EXPECT_FALSE(Rec(u"BG_BUG_ID"));
  EXPECT_TRUE(filter.DataLimit().IsEmpty());
}

TEST_F(BaseFilterTest, RecordsWithoutAColumnAreSkipped) {
  // TYPE makes no cross filter without FLT, so the second record counts as one without a column.
  // Both are passed over, and the reading goes on to BG_STATUS.
  ASSERT_EQ(Read(u"[Filter]{}\r\n" + Record({{u"GROUPING", u"BG_STATUS"}, {u"TYPE", u"x"}}) +
                 Record({{u"ColumnName", u"BG_STATUS"}, {u"LogicalFilter", u"Open"}})),
            S_OK);
  EXPECT_EQ(Rec(u"BG_STATUS")->Logical(), u"Open");
}

TEST_F(BaseFilterTest, OlderLayoutIsReadWithWhatFollowsIt) {
  // One record holds all columns here, told apart by a number in each entry name. Field2 is left
  // out on purpose, which puts Field3 behind a gap.
  const std::u16string old = Record({{u"Field0_ColumnName", u"BG_STATUS"},
                                     {u"Field0_VisualFilter", u"Open Or Fixed"},
                                     {u"Field0_LogicalFilter", u"Open Or Fixed"},
                                     {u"Field1_ColumnName", u"BG_BUG_ID"},
                                     {u"Field1_SortOrder", u"1"},
                                     {u"Field1_SortDirection", u"1"},
                                     {u"Field3_ColumnName", u"BG_SUMMARY"},
                                     {u"Field3_LogicalFilter", u"x"}});
  ASSERT_EQ(Read(u"[Filter]" + old + Record({{u"FLT", u"[X]"}, {u"TYPE", u"TEST-REQ"}, {u"IN_IDS", u"t"}}) +
                 Record({{u"LIMIT", u"7"}})),
            S_OK);
  EXPECT_EQ(Rec(u"BG_STATUS")->Logical(), u"Open Or Fixed");
  EXPECT_EQ(Rec(u"BG_BUG_ID")->order, 1);
  EXPECT_EQ(Rec(u"BG_BUG_ID")->direction, 1);
  // The numbering ends at the first gap.
  EXPECT_FALSE(Rec(u"BG_SUMMARY"));
  // The older layout has no case flag: its records read as case-sensitive.
  EXPECT_TRUE(Rec(u"BG_STATUS")->caseSensitive);
  CBaseFilter::CrossFilter cross;
  EXPECT_TRUE(filter.GetXFilter(CBstr(u"TEST-REQ"), cross));
  EXPECT_EQ(filter.DataLimit(), u"7");

  // An empty name is an error, while an absent one ends the numbering.
  EXPECT_EQ(Read(u"[Filter]" + Record({{u"Field0_ColumnName", u""}, {u"Field0_LogicalFilter", u"x"}})), kBadFormat);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Bad filter format.");
}

TEST_F(BaseFilterTest, TestSetColumnsMakeATestInstanceFilterACrossFilter) {
  CBaseFilter instances;
  instances.Bind(CBstr(u"TESTCYCL"), fields);
  // CY_CYCLE is not handled as a column of TESTCYCL but as one of the test set. Its presence turns
  // the whole text into the TSTEST-TESTSET cross filter.
  const std::u16string text = u"[Filter]" + Record({{u"ColumnName", u"TC_STATUS"}, {u"LogicalFilter", u"Passed"}}) +
                              Record({{u"ColumnName", u"CY_CYCLE"}, {u"LogicalFilter", u"Smoke"}}) +
                              Record({{u"LIMIT", u"3"}});
  ASSERT_EQ(instances.put_Text(CBstr(text)), S_OK);
  CBaseFilter::CrossFilter cross;
  ASSERT_TRUE(instances.GetXFilter(CBstr(u"TSTEST-TESTSET"), cross));
  // The cross filter gets the complete text, marker and LIMIT record included. The limit therefore
  // does not also become the filter's own.
  EXPECT_EQ(cross.text.Str(), text);
  EXPECT_EQ(cross.inclusive, VARIANT_TRUE);
  EXPECT_FALSE(instances.FindFilterRec(CBstr(u"CY_CYCLE")));
  EXPECT_TRUE(instances.DataLimit().IsEmpty());

  const std::u16string onlyCycle = u"[Filter]" + Record({{u"ColumnName", u"CY_CYCLE"}, {u"LogicalFilter", u"Smoke"}});
  ASSERT_EQ(instances.put_Text(CBstr(onlyCycle)), S_OK);
  EXPECT_FALSE(instances.FindFilterRec(CBstr(u"TC_STATUS")));
  // The text of the previous read is gone: the rule that the first name wins holds within one
  // read, not across two.
  ASSERT_TRUE(instances.GetXFilter(CBstr(u"TSTEST-TESTSET"), cross));
  EXPECT_EQ(cross.text.Str(), onlyCycle);
}

TEST_F(BaseFilterTest, MarkerOnlyTextsAndTheirMeaning) {
  struct Case {
    const char16_t* text;
    bool skip;
    bool empty;
  };
  // Case matters for the plain marker: [Filter] alone is not skipped, but [filter] is. In these
  // rows empty is set just for [empty], in either case, and then together with skip.
  const Case cases[] = {
      {u"[empty]", true, true},           {u"[EMPTY]", true, true},
      {u"[Unattached]abc", true, false},  {u"[coverage]", true, false},
      {u"[special][Filter]", true, false}, {u"1,2,3", true, false},
      {u"[filter]", true, false},         {u"", false, false},
      {u"[Filter]", false, false},        {u"[force_refresh][Filter]{}", false, false},
  };
  for (const Case& c : cases) {
    // Both results start as the opposite of what is expected, so a call that leaves one of them
    // untouched fails.
    bool skip = !c.skip;
    bool empty = !c.empty;
    CBaseFilter::IsEmptySkipList(CBstr(c.text), skip, empty);
    EXPECT_EQ(skip, c.skip) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(empty, c.empty);
  }
}

// A filter that writes and reads text of its own right behind the marker.
class MarkedFilter final : public CBaseFilter {
 public:
  bool marked = false;
  // Reading a text must reset the flag through this override, since ReadTextPrefix can turn it on
  // but not off. Without the base call the columns and limits would stay.
  void Clear() override {
    marked = false;
    CBaseFilter::Clear();
  }

 protected:
  CBstr GetTextPrefix() override { return marked ? CBstr(u"[Mark]") : CBstr(); }
  // Tells the reader how many characters behind the marker belong to the hook: [Mark] has 6. With
  // 0 the records start directly behind the marker.
  std::size_t TextPrefixLength(std::u16string_view text) const override { return text.starts_with(u"[Mark]") ? 6 : 0; }
  void ReadTextPrefix(std::u16string_view prefix) override {
    if (prefix == u"[Mark]") marked = true;
  }
};

TEST_F(BaseFilterTest, HookTextStandsRightBehindTheMarker) {
  MarkedFilter marked;
  marked.Bind(CBstr(u"BUG"), fields);
  marked.marked = true;
  ASSERT_EQ(marked.PutFilter(CBstr(u"BG_STATUS"), CBstr(u"Open"), true), S_OK);
  CBstr text;
  marked.get_Text(text);
  EXPECT_TRUE(text.View().starts_with(u"[Filter][Mark]{"));
  // Turns the flag off first, so that the next read has to set it again from the text.
  ASSERT_EQ(marked.put_Text(CBstr(u"[Filter]")), S_OK);
  EXPECT_FALSE(marked.marked);
  ASSERT_EQ(marked.put_Text(text), S_OK);
  EXPECT_TRUE(marked.marked);
  EXPECT_EQ(marked.FindFilterRec(CBstr(u"BG_STATUS"))->Logical(), u"Open");
}

}  // namespace
