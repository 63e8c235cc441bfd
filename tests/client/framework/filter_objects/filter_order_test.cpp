// What factories ask of a filter for their list requests (the default sort
// order, the marker texts), and the date texts the filter converts.
#include <gtest/gtest.h>

#include <string>

#include "tests/client/framework/filter_objects/filter_fixture.h"
#include "tests/client/support/bstr_arg.h"
#include "platform/automation/guid.h"

namespace qv::testing {
namespace {

class DefaultOrderTest : public FilterObjectTest {
 protected:
  // The answer and its text.
  std::pair<HRESULT, std::u16string> Ordered(const std::u16string& text, const char16_t* column = u"BG_SUMMARY") {
    Arg out;
    const HRESULT hr = Face<_IQvFilterInternal>()->GetOrderByFilterText(Arg(text), Arg(column), out.Out());
    return {hr, std::u16string(BstrView(out))};
  }
  static std::u16string Sorted(const char16_t* column, const char16_t* order, const char16_t* direction) {
    return Record({{u"TableName", u"BUG"}, {u"ColumnName", column}, {u"SortOrder", order},
                   {u"SortDirection", direction}, {u"NO_CASE", u""}});
  }
};

TEST_F(DefaultOrderTest, AddsTheNameColumnOnlyWhenNoFieldIsSorted) {
  EXPECT_EQ(Ordered(u"[Filter]"), std::make_pair(S_OK, u"[Filter]" + Sorted(u"BG_SUMMARY", u"1", u"0")));

  const std::u16string sorted = u"[Filter]" + Sorted(u"BG_STATUS", u"1", u"1");
  EXPECT_EQ(Ordered(sorted), std::make_pair(S_OK, sorted));

  // A sort key on a column the factory does not list does not count.
  factory->fieldNames = {u"BG_SUMMARY"};
  EXPECT_EQ(Ordered(sorted),
            std::make_pair(S_OK, u"[Filter]" + Sorted(u"BG_STATUS", u"1", u"1") + Sorted(u"BG_SUMMARY", u"1", u"0")));
}

TEST_F(DefaultOrderTest, KeepsTheGroupingTail) {
  // The tail starts three characters before the second "GROUPING".
  const std::u16string grouping = u"[Filter]" + Record({{u"GROUPING", u"1"}}) + u"~~GROUPING:{BG_STATUS}";
  const auto [hr, text] = Ordered(grouping);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(text, u"[Filter]" + Sorted(u"BG_SUMMARY", u"1", u"0") + u"\n~~GROUPING:{BG_STATUS}");
}

TEST_F(DefaultOrderTest, MarkersAndFailuresAreLeftToTheCaller) {
  for (const char16_t* marker : {u"[empty]", u"[unattached]x", u"[Special]", u"no filter"}) {
    SCOPED_TRACE(std::string(marker, marker + std::char_traits<char16_t>::length(marker)));
    EXPECT_EQ(Ordered(marker), std::make_pair(S_FALSE, std::u16string(marker)));
  }
  // A condition that does not read is the answer; the caller keeps its own
  // text.
  const std::u16string bad =
      u"[Filter]" + Record({{u"ColumnName", u"BG_BUG_ID"}, {u"VisualFilter", u"7"}});
  EXPECT_EQ(Ordered(bad).first, static_cast<HRESULT>(0x80040519));  // 1305, the project's value check
  EXPECT_EQ(Face<_IQvFilterInternal>()->GetOrderByFilterText(Arg(u"[Filter]"), Arg(u"BG_SUMMARY"), nullptr),
            E_POINTER);
}

TEST_F(FilterObjectTest, MarkerTextsAreClassified) {
  struct Case {
    const char16_t* text;
    BOOL skip;
    BOOL empty;
  };
  for (const Case& c : {Case{u"[EMPTY]", TRUE, TRUE}, Case{u"[coverage]1", TRUE, FALSE}, Case{u"abc", TRUE, FALSE},
                        Case{u"", FALSE, FALSE}, Case{u"x[Filter]", FALSE, FALSE}}) {
    BOOL skip = 7;
    BOOL empty = 7;
    EXPECT_EQ(Face<_IQvFilterInternal>()->IsEmptySkipList(Arg(c.text), &skip, &empty), S_OK);
    EXPECT_EQ(skip, c.skip);
    EXPECT_EQ(empty, c.empty);
  }
}

// Other modules ask a filter for its date conversions by these
// identifiers; the internal faces answer by theirs as well.
TEST_F(FilterObjectTest, TheInternalFacesAnswerByTheirPublishedIdentifiers) {
  const struct {
    const char* name;
    GUID iid;
  } faces[] = {
      {"_IDateConverter", qv::GuidFrom("9FABF206-BEAE-43DF-99D6-15C89564F8EA")},
      {"_IDateConverter2", qv::GuidFrom("EA4B3846-4AA2-4C98-8FE6-4FAE5DFE842F")},
      {"_IQvFilterInternal", qv::GuidFrom("ED8E6CA5-C9B7-4A63-B6CA-DDEA32B5821E")},
      {"_IQvFilterInternal2", qv::GuidFrom("BB0A1CFB-3B83-49DA-808E-553AE19DA0A9")},
  };
  for (const auto& face : faces) {
    CComPtr<IUnknown> found;
    EXPECT_EQ(filter->QueryInterface(face.iid, reinterpret_cast<void**>(&found)), S_OK) << face.name;
  }
}

TEST_F(FilterObjectTest, DateTextsByFieldAndByType) {
  CComPtr<_IDateConverter2> dates = Face<_IDateConverter2>();
  Arg out;
  EXPECT_EQ(dates->ConvertVisualToLogicalDateType(5, VARIANT_FALSE, Arg(u"1/2/2020"), out.Out()), S_OK);
  EXPECT_EQ(BstrView(out), u"2020-01-02");
  EXPECT_EQ(dates->ConvertVisualToLogicalDateType(25, VARIANT_FALSE, Arg(u">\"1/2/2020 10:20:30\""), out.Out()), S_OK);
  EXPECT_EQ(BstrView(out), u"> \"2020-01-02 10:20:30\"");
  EXPECT_EQ(dates->ConvertLogicalToVisualDateType(5, VARIANT_FALSE, Arg(u"2020-01-02"), out.Out()), S_OK);
  EXPECT_EQ(BstrView(out), u"01/02/2020");
  // A period after "=" only when equality checks are skipped.
  EXPECT_EQ(dates->ConvertVisualToLogicalDateType(5, VARIANT_TRUE, Arg(u"=[ThisWeek]"), out.Out()), S_OK);
  EXPECT_TRUE(FAILED(dates->ConvertVisualToLogicalDateType(5, 1, Arg(u"=[ThisWeek]"), out.Out())));

  // Other types, missing texts and out pointers.
  EXPECT_EQ(dates->ConvertVisualToLogicalDateType(3, VARIANT_FALSE, Arg(u"1/2/2020"), out.Out()), E_INVALIDARG);
  EXPECT_EQ(dates->ConvertVisualToLogicalDateType(5, VARIANT_FALSE, Arg(u"1/2/2020"), nullptr), E_INVALIDARG);
  EXPECT_EQ(dates->ConvertLogicalToVisualDateType(5, VARIANT_FALSE, nullptr, out.Out()), E_INVALIDARG);
  EXPECT_EQ(dates->ConvertLogicalToVisualDateType(5, VARIANT_FALSE, Arg(u"2020-01-02"), nullptr), E_POINTER);

  // By column: its type comes from the project.
  EXPECT_EQ(dates->ConvertVisualToLogicalDate(Arg(u"BG_CLOSING_DATE"), Arg(u"1/2/2020"), out.Out()), S_OK);
  EXPECT_EQ(BstrView(out), u"2020-01-02");
  EXPECT_EQ(dates->ConvertLogicalToVisualDate(Arg(u"BG_DETECTION_DATE"), Arg(u"2020-01-02"), out.Out()), S_OK);
  EXPECT_EQ(BstrView(out), u"01/02/2020");
  EXPECT_EQ(dates->ConvertVisualToLogicalDate(Arg(u"NO_SUCH"), Arg(u"1/2/2020"), out.Out()),
            static_cast<HRESULT>(0x800413F1));  // 5105, the project's answer
  EXPECT_EQ(dates->ConvertVisualToLogicalDate(nullptr, Arg(u"1/2/2020"), out.Out()), E_INVALIDARG);
}

}  // namespace
}  // namespace qv::testing
