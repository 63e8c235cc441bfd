// Graph fields shown by code get their full path.
#include "client/core/project/graph_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/client/support/fake_project_services.h"

namespace {

// Records the properties in the order they are set, so the tests see which axis was marked and
// that the x axis comes first.
class Graph : public IGraphPropertySetter {
 public:
  HRESULT SetGraphProperty(tagGRAPH_PROPERTIES property, VARIANT_BOOL value) override {
    // Properties are only ever switched on; a field that does not qualify is left alone.
    EXPECT_EQ(value, VARIANT_TRUE);
    set.push_back(property);
    return property == failing ? E_FAIL : S_OK;
  }
  std::vector<LONG> set;
  // -1 matches neither 8 nor 9, so nothing fails until a test names one.
  LONG failing = -1;
};

TEST(GraphOptions, FullPathOfFieldsShownByCode) {
  // Answers by field and property name; "y" counts as yes even in lower case.
  qv::testing::FakeSystemFields fields;
  fields.values[{u"BG_PROJECT", u"SF_IS_BY_CODE"}] = u"y";
  fields.values[{u"BG_STATUS", u"SF_IS_BY_CODE"}] = u"N";
  // Property 8 belongs to the x axis and 9 to the grouping. In the first row cy_cycle sets 8
  // without any metadata entry and BG_PROJECT sets 9 through its "y".
  struct Case {
    const char16_t* xAxis;
    const char16_t* groupBy;
    VARIANT_BOOL on;
    std::vector<LONG> set;
  } cases[] = {
      {u"cy_cycle", u"BG_PROJECT", VARIANT_TRUE, {8, 9}},
      {u"BG_STATUS", u"CY_CYCLE", VARIANT_TRUE, {9}},
      {u"", u"BG_STATUS", VARIANT_TRUE, {}},
      {u"CY_CYCLE", u"CY_CYCLE", VARIANT_FALSE, {}},  // switched off
  };
  for (const Case& c : cases) {
    Graph graph;
    EXPECT_EQ(MarkGroupByCodeFields(&fields, CBstr(c.xAxis), CBstr(c.groupBy), c.on, graph), S_OK);
    EXPECT_EQ(graph.set, c.set);
  }
  Graph graph;
  EXPECT_EQ(MarkGroupByCodeFields(nullptr, CBstr(u"BG_PROJECT"), CBstr(u"CY_CYCLE"), VARIANT_TRUE, graph), S_OK);
  EXPECT_EQ(graph.set, std::vector<LONG>{9});  // without metadata only the cycle field counts

  graph.set.clear();
  graph.failing = 8;  // the first failure ends it
  EXPECT_EQ(MarkGroupByCodeFields(&fields, CBstr(u"CY_CYCLE"), CBstr(u"CY_CYCLE"), VARIANT_TRUE, graph), E_FAIL);
  EXPECT_EQ(graph.set, std::vector<LONG>{8});
  graph.set.clear();
  // Here 8 succeeds first, and the failure of 9 must still be returned.
  graph.failing = 9;
  EXPECT_EQ(MarkGroupByCodeFields(&fields, CBstr(u"CY_CYCLE"), CBstr(u"CY_CYCLE"), VARIANT_TRUE, graph), E_FAIL);
}

}  // namespace
