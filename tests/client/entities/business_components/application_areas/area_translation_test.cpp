// The translation between component and resource numbering, filters and
// relation texts, where it needs no server.
#include <gtest/gtest.h>

#include <string>

#include "client/core/records/frec.h"
#include "client/entities/business_components/application_areas/area_state.h"
#include "client/entities/business_components/application_areas/area_translation.h"

namespace qv::testing {
namespace {

using namespace qv::areas;

// Resource ids and component ids differ by a fixed offset, so a number above the offset stands for
// a resource. The expected offsets are whole millions: 999999 still gives 2000000, while 1000000
// moves up to 3000000, which keeps the gap to the highest component above a million.
TEST(ApplicationAreaNumbering, OffsetAndIdLists) {
  // The offset stays at least a million above the highest component.
  const std::pair<LONG, LONG> offsets[] = {{0, 2000000}, {999999, 2000000}, {1000000, 3000000}, {1234567, 3000000}};
  for (const auto& [highest, offset] : offsets) EXPECT_EQ(OffsetAbove(highest), offset) << highest;

  struct Case {
    const char16_t* ids;
    const char16_t* resources;
    // Expected return value: true only when each id in a non-empty list lies above the offset. One
    // id that doesn't, in whichever position, makes the whole conversion fail with an empty
    // result, so no partly converted list comes back.
    bool every;
  };
  const Case cases[] = {
      {u"2000007,2000009", u"7,9", true},
      {u"5,2000007", u"", false},
      {u"2000007,5", u"", false},
      {u"2000000", u"", false},  // the offset itself is no resource
      {u"", u"", false},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the failing cases show the output is cleared and not just left
    // untouched.
    CBstr resources(u"stale");
    EXPECT_EQ(ComponentIdsToResourceIds(CBstr(c.ids), 2000000, resources), c.every) << CBstr(c.ids).Str().size();
    EXPECT_EQ(resources.Str(), c.resources);
  }
  CBstr components;
  // The trailing comma adds no empty element: 7 and 9 become 2000007 and 2000009, and the result
  // carries no comma at its end.
  EXPECT_TRUE(ResourceIdsToComponentIds(CBstr(u"7,9,"), 2000000, components));
  EXPECT_EQ(components.Str(), u"2000007,2000009");
  // The variable still holds the list from the call above, so the check after this one shows that
  // empty input clears it as well as returning false.
  EXPECT_FALSE(ResourceIdsToComponentIds(CBstr(u""), 2000000, components));
  EXPECT_EQ(components.Str(), u"");
}

TEST(ApplicationAreaNumbering, QuotedValuesCannotEndTheirCondition) {
  // Spaces alone don't decide the quoting: Templates has none and is still quoted, while the
  // digits and Login come back bare. Blanks around Login are trimmed away first.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"12345678", u"12345678"},
      {u"  Login ", u"Login"},
      {u"Templates", u"\"Templates\""},
      {u"My Area", u"\"My Area\""},
      {u"a\"b", u"\"a\\\"b\""},  // a quote inside is escaped, not taken as the end
  };
  for (const auto& [given, quoted] : cases) EXPECT_EQ(QuoteFilterValue(CBstr(given)).Str(), quoted);
}

// Builds a query filter as the marker [Filter] followed by the record's text form. Entries are
// added in the order given, so a condition's column name comes before its value.
CBstr Filter(std::initializer_list<std::pair<const char16_t*, const char16_t*>> entries) {
  CFrec record;
  for (const auto& [name, value] : entries) record.Add(name, value);
  return CBstr(u"[Filter]") + record.WriteText();
}

TEST(ApplicationAreaQueries, WhichQueriesAreAboutApplicationAreas) {
  struct Case {
    const char* what;
    CBstr filter;
    // The folder passed beside the filter. The cases with -1 leave the decision to the filter's
    // own conditions.
    LONG folder;
    bool areas;
  };
  // With the offset 2000000 used below, id 2000007 means resource 7 and makes the query one about
  // application areas, while id 7 is an ordinary component. The first case has no condition at
  // all, so folder 2 alone must be enough.
  const Case cases[] = {
      {"the templates folder's factory, whatever the filter", Filter({{u"TableName", u"COMPONENT"}}), 2, true},
      {"a condition on folder 2",
       Filter({{u"TableName", u"COMPONENT"}, {u"ColumnName", u"CO_FOLDER_ID"}, {u"LogicalFilter", u"2"}}), -1, true},
      {"an id above the offset",
       Filter({{u"TableName", u"COMPONENT"}, {u"ColumnName", u"CO_ID"}, {u"LogicalFilter", u"2000007"}}), -1, true},
      {"an id below it",
       Filter({{u"TableName", u"COMPONENT"}, {u"ColumnName", u"CO_ID"}, {u"LogicalFilter", u"7"}}), -1, false},
      {"another folder",
       Filter({{u"TableName", u"COMPONENT"}, {u"ColumnName", u"CO_FOLDER_ID"}, {u"LogicalFilter", u"4"}}), 4, false},
      {"no filter", CBstr(), -1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsApplicationAreaQuery(c.filter, c.folder, 2000000), c.areas) << c.what;

  // The filter has to name both script types. The next check keeps the same table and column but
  // asks for BR-KW alone, which shows that the column by itself doesn't qualify.
  EXPECT_TRUE(IsScriptTypeQuery(Filter(
      {{u"TableName", u"COMPONENT"}, {u"ColumnName", u"CO_SCRIPT_TYPE"}, {u"LogicalFilter", u"BR-KW Or BR-SCRIPTED"}})));
  EXPECT_FALSE(IsScriptTypeQuery(
      Filter({{u"TableName", u"COMPONENT"}, {u"ColumnName", u"CO_SCRIPT_TYPE"}, {u"LogicalFilter", u"BR-KW"}})));
}

TEST(ApplicationAreaRelations, ComponentSidesBecomeTheirResources) {
  CFrec record;
  record.Add(u"TABLE_NAME", u"ASSET_RELATIONS");
  record.Add(u"OWNER_ID", u"2000007");
  record.Add(u"OWNER_TYPE", u"COMPONENT");
  record.Add(u"ASR_RELATED_ID", u"8");
  record.Add(u"ASR_RELATED_TYPE", u"COMPONENT");
  // The record is changed in place, and each side is judged by its own id. The owner's 2000007
  // lies above the offset and becomes 7, with its type switched along with it, since an id is only
  // meaningful together with its type. The related id 8 lies below, so that side keeps both
  // values.
  ConvertRelationRecord(record, 2000000);
  EXPECT_EQ(record.Get(u"OWNER_ID").Str(), u"7");
  EXPECT_EQ(record.Get(u"OWNER_TYPE").Str(), u"RESOURCES");
  // A real component stays one.
  EXPECT_EQ(record.Get(u"ASR_RELATED_ID").Str(), u"8");
  EXPECT_EQ(record.Get(u"ASR_RELATED_TYPE").Str(), u"COMPONENT");
}

// Covers the opposite direction to the record test: resource ids in the XML gain the offset, and
// their type becomes COMPONENT.
TEST(ApplicationAreaRelations, TheDownloadShowsApplicationAreasAsComponents) {
  // An application area (resource 7) using a data table (resource 5) and
  // another application area (resource 9).
  std::u16string text =
      u"<Download><Owner><OwnerId>7</OwnerId><OwnerType>RESOURCES</OwnerType>"
      u"<SubType>Application Area</SubType><Name><![CDATA[My Area]]></Name>"
      u"<NBPath><![CDATA[Resources\\Application Areas\\My Area]]></NBPath></Owner>"
      u"<Relation><RelatedId>5</RelatedId><RelatedType>RESOURCES</RelatedType><SubType>Data Table</SubType>"
      u"<Name><![CDATA[Users]]></Name><NBPath><![CDATA[Resources\\Users]]></NBPath></Relation>"
      u"<Relation><RelatedId>9</RelatedId><RelatedType>RESOURCES</RelatedType><SubType>Application Area</SubType>"
      u"<Name><![CDATA[Other]]></Name><NBPath><![CDATA[Resources\\Application Areas\\Other]]></NBPath></Relation>"
      u"</Download>";
  // Rewrites the text in place. All three entries have the type RESOURCES, so that alone can't
  // pick the ones to convert; the data table differs in subtype and path and must come through
  // unchanged. For the areas, 7 becomes 2000007 and 9 becomes 2000009.
  ConvertRelationsXml(text, 2000000);
  // A converted area's name becomes its full path with colons in place of backslashes, while
  // NBPath keeps its backslashes. Comparing the whole text also pins down the element order and
  // the CDATA wrapping.
  EXPECT_EQ(text,
            u"<Download><Owner><OwnerId>2000007</OwnerId><OwnerType>COMPONENT</OwnerType>"
            u"<SubType>Application Area</SubType><Name><![CDATA[Resources:Application Areas:My Area]]></Name>"
            u"<NBPath><![CDATA[Resources\\Application Areas\\My Area]]></NBPath></Owner>"
            u"<Relation><RelatedId>5</RelatedId><RelatedType>RESOURCES</RelatedType><SubType>Data Table</SubType>"
            u"<Name><![CDATA[Users]]></Name><NBPath><![CDATA[Resources\\Users]]></NBPath></Relation>"
            u"<Relation><RelatedId>2000009</RelatedId><RelatedType>COMPONENT</RelatedType>"
            u"<SubType>Application Area</SubType><Name><![CDATA[Resources:Application Areas:Other]]></Name>"
            u"<NBPath><![CDATA[Resources\\Application Areas\\Other]]></NBPath></Relation>"
            u"</Download>");
}

}  // namespace
}  // namespace qv::testing
