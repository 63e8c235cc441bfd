// The DATA texts of sections under each header convention: what the
// gateway writes the client reads back by column name.
#include <gtest/gtest.h>

#include "client/entities/customization/section_data.h"

namespace {

using qv::customization::HeaderConvention;
using qv::customization::SectionData;
using qv::customization::SectionRow;
using qv::customization::WriteSectionData;

TEST(SectionData, ReadsRowsByColumnUnderEveryConvention) {
  const std::vector<std::u16string> columns = {u"ID", u"NAME", u"DESCRIPTION"};
  // The comma in the first description and the missing NAME in the second row are the hard parts:
  // a separator inside a value must survive, and a gap must not shift the columns after it.
  const std::vector<SectionRow> rows = {
      {{u"ID", u"1"}, {u"NAME", u"admin"}, {u"DESCRIPTION", u"all, rights"}},
      {{u"ID", u"2"}, {u"DESCRIPTION", u"no name"}},
  };
  for (const HeaderConvention convention :
       {HeaderConvention::kNamed, HeaderConvention::kPositional, HeaderConvention::kReversed}) {
    SectionData data(WriteSectionData(columns, rows, convention), convention);
    ASSERT_TRUE(data.HasHeader());
    EXPECT_EQ(data.Columns().size(), 3u);
    ASSERT_TRUE(data.Next());
    // Lower case finds the ID column, so names are matched without regard to case.
    EXPECT_EQ(data.Value(u"id").Str(), u"1");
    EXPECT_EQ(data.Value(u"NAME").Str(), u"admin");
    EXPECT_EQ(data.Value(u"DESCRIPTION").Str(), u"all, rights");
    ASSERT_TRUE(data.Next());
    EXPECT_EQ(data.Value(u"NAME").Str(), u"");
    EXPECT_EQ(data.Value(u"DESCRIPTION").Str(), u"no name");
    // A column that the header lacks reads as empty, the same as one the row leaves out.
    EXPECT_EQ(data.Value(u"UNKNOWN").Str(), u"");
    EXPECT_FALSE(data.Next());
  }
}

TEST(SectionData, AnEmptyOrHeaderlessTextHoldsNoRows) {
  for (const char16_t* text : {u"", u"not a record"}) {
    SectionData data{CBstr(text), HeaderConvention::kNamed};
    EXPECT_FALSE(data.HasHeader());
    EXPECT_FALSE(data.Next());
  }
  // A positional header naming a place the row does not have.
  SectionData data{CBstr(u"{NAME:5}{1:a}"), HeaderConvention::kPositional};
  // The header sends NAME to place 5 while the row fills only place 1. The row still counts, and
  // the value is empty.
  ASSERT_TRUE(data.Next());
  EXPECT_EQ(data.Value(u"NAME").Str(), u"");
}

}  // namespace
