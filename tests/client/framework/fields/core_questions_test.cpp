// What the client core asks of the field metadata, answered by the real
// metadata instead of the core tests' fake: the graph options of fields
// shown by code, and the link the store hands to metadata that lost its
// session.
#include <gtest/gtest.h>

#include <vector>

#include "client/core/project/graph_options.h"
#include "tests/client/framework/fields/fields_fixture.h"

namespace {

using qv::testing::Field;
using qv::testing::FieldsSession;

class Graph : public IGraphPropertySetter {
 public:
  HRESULT SetGraphProperty(tagGRAPH_PROPERTIES property, VARIANT_BOOL) override {
    set.push_back(property);
    return S_OK;
  }
  std::vector<LONG> set;
};

TEST(CoreQuestions, GraphFieldsShownByCode) {
  FieldsSession session;
  session.customization->rows = {Field(u"BG_PROJECT", u"BUG", {{u"SF_IS_BY_CODE", u"y"}}),
                                 Field(u"BG_STATUS", u"BUG", {{u"SF_IS_BY_CODE", u"N"}})};
  const auto fields = session.project->SystemFields(session.link);
  ASSERT_TRUE(fields);
  struct Case {
    const char16_t* xAxis;
    const char16_t* groupBy;
    std::vector<LONG> set;
  } cases[] = {
      {u"bg_project", u"BG_STATUS", {8}},
      {u"BG_STATUS", u"BG_PROJECT", {9}},
      {u"BG_STATUS", u"BG_NOTHING", {}},
  };
  for (const Case& c : cases) {
    Graph graph;
    EXPECT_EQ(MarkGroupByCodeFields(fields.get(), CBstr(c.xAxis), CBstr(c.groupBy), VARIANT_TRUE, graph), S_OK);
    EXPECT_EQ(graph.set, c.set);
  }
}

TEST(CoreQuestions, MetadataWithoutASessionTakesTheCallersLink) {
  FieldsSession session;
  const auto fields = std::make_shared<CSystemFields>(CRemApiLinkXPtr(), 0, std::vector<CSystemFields::Row>{});
  EXPECT_FALSE(fields->HasLink());
  fields->SetLink(session.link);
  EXPECT_TRUE(fields->HasLink());
  EXPECT_EQ(fields->Link().Context(), session.link.Context());
}

}  // namespace
