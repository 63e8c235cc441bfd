// The component factory's multi-project graphs: definitions of the
// components module, built by the connection's graph builder, which the
// gateway answers (summaries counted from its COMPONENT table).
#include "client/entities/releases/graphs/graph_builder.h"
#include "client/idl/graphs.h"
#include "tests/client/entities/business_components/components/components_fixture.h"

namespace qv::testing {
namespace {

// Builds summary, progress and trend graphs through the component factory and checks the
// definition each one sends in its BuildGraph request, as well as the data of the finished
// summary. The fixture adds a graph builder and the gateway's graph answers to the component
// fixture, so a call passes from the factory through the builder to the gateway. LastSpec parses
// the newest definition and Names lists its fields in order. The builder is installed after the
// base setup and removed before the base teardown.
class ComponentGraphs : public ComponentsAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp only ends that function. The wrapper stops here too,
    // before requests_ and gateway_ are used.
    ASSERT_NO_FATAL_FAILURE(ComponentsAtTheGateway::SetUp());
    InstallGraphBuilder();
    requests_->ServeGraphs(gateway_);
  }
  void TearDown() override {
    // Has to tolerate a builder that is already gone, since the test below removes it in its own
    // body.
    RemoveGraphBuilder();
    ComponentsAtTheGateway::TearDown();
  }
  // The last definition sent: its names in order, and its values.
  CFrec LastSpec() {
    const std::vector<Entries> sent = Sent(u"BuildGraph");
    // Before any request the record is empty, which avoids calling back() on an empty vector.
    CFrec spec{CBstr(sent.empty() ? u"" : Nested(sent.back(), u"Spec"))};
    spec.ReadRecord();
    return spec;
  }
  static std::vector<std::u16string> Names(CFrec& spec) {
    std::vector<std::u16string> names;
    for (int i = 0; i < spec.GetCount(); ++i) names.push_back(spec.GetNameAt(i).Str());
    return names;
  }
};

TEST_F(ComponentGraphs, GraphsAreDefinedForTheComponentsModule) {
  CComPtr<IComponentFactory3> components = Typed(Components().get());
  ASSERT_TRUE(components);
  VARIANT none;
  // Left as VT_EMPTY, which passes for no filter: the summary's definition below has no FILTER
  // field.
  VariantInit(&none);

  // A summary of the components by folder and script type, counted by
  // the server: folder 4 holds one manual and one keyword-driven one.
  CComPtr<IDispatch> made;
  ASSERT_EQ(components->BuildMultiProjectSummaryGraph(CBstr(u"CO_FOLDER_ID"), CBstr(u"CO_SCRIPT_TYPE"), CBstr(u""),
                                                      0, none, VARIANT_FALSE, VARIANT_FALSE, CBstr(u"DEMO.Sample"),
                                                      &made),
            S_OK);
  CFrec summary = LastSpec();
  EXPECT_EQ(Names(summary), (std::vector<std::u16string>{u"ChartGroup", u"TableName", u"GroupByField",
                                                         u"SelectedProjects", u"SumOfField", u"XAxisField"}));
  EXPECT_EQ(summary.Get(u"ChartGroup").Str(), u"0");
  EXPECT_EQ(summary.Get(u"TableName").Str(), u"COMPONENT");
  EXPECT_EQ(summary.Get(u"XAxisField").Str(), u"CO_FOLDER_ID");
  EXPECT_EQ(summary.Get(u"SelectedProjects").Str(), u"DEMO.Sample");
  CComPtr<IGraph> graph;
  ASSERT_TRUE(made && SUCCEEDED(made->QueryInterface(IID_IGraph, reinterpret_cast<void**>(&graph))));
  // The count starts at -1, a value no real cell would hold, so an unwritten result cannot pass.
  LONG rows = 0, columns = 0, count = -1;
  ASSERT_EQ(graph->get_RowCount(&rows), S_OK);
  ASSERT_EQ(graph->get_ColCount(&columns), S_OK);
  // One row for folder 4 and two columns for its two script types, with one component in the cell
  // read below.
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(columns, 2);
  ASSERT_EQ(graph->get_Data(0, 0, &count), S_OK);
  EXPECT_EQ(count, 1);

  // The dated graphs carry their kind, the filter's text and the start day.
  CComPtr<IDispatch> filterObject;
  ASSERT_EQ(components->get_Filter(&filterObject), S_OK);
  VARIANT byFilter;
  VariantInit(&byFilter);
  byFilter.vt = VT_DISPATCH;
  // The pointer is borrowed without AddRef, so filterObject must outlive byFilter, and byFilter
  // must not be passed to VariantClear, which would release a reference it does not own.
  byFilter.pdispVal = filterObject.get();
  VARIANT from;
  VariantInit(&from);
  from.vt = VT_DATE;
  from.date = 46023.0;  // 2026-01-01
  struct Dated {
    const char16_t* kind;
    bool progress;
  };
  for (const Dated& d : {Dated{u"2", true}, Dated{u"3", false}}) {
    // Emptied on each round, so a graph found afterwards comes from this call and not from the one
    // before.
    made = CComPtr<IDispatch>();
    const HRESULT hr =
        d.progress ? components->BuildMultiProjectProgressGraph(CBstr(u"CO_STATUS"), CBstr(u""), VARIANT_TRUE, 1, 1, 0,
                                                                byFilter, from, VARIANT_FALSE, VARIANT_FALSE,
                                                                CBstr(u"DEMO.Sample"), &made)
                   : components->BuildMultiProjectTrendGraph(CBstr(u"CO_STATUS"), CBstr(u""), 0, byFilter, from,
                                                             VARIANT_FALSE, VARIANT_FALSE, CBstr(u"DEMO.Sample"), &made);
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(made);
    CFrec spec = LastSpec();
    // Both kinds expect the same fields in the same order; the extra arguments of the progress
    // graph add none. Only ChartGroup tells them apart, 2 for progress and 3 for trend.
    EXPECT_EQ(Names(spec), (std::vector<std::u16string>{u"ChartGroup", u"TableName", u"FILTER", u"GraphFirstDate",
                                                        u"GroupByField", u"SelectedProjects", u"SumOfField"}));
    EXPECT_EQ(spec.Get(u"ChartGroup").Str(), d.kind);
    EXPECT_EQ(spec.Get(u"TableName").Str(), u"COMPONENT");
    EXPECT_EQ(spec.Get(u"GroupByField").Str(), u"CO_STATUS");
    // The start day is a nested record of year, month and day, without leading zeros.
    CFrec day{spec.Get(u"GraphFirstDate")};
    day.ReadRecord();
    EXPECT_EQ(day.Get(u"Year").Str() + u"-" + day.Get(u"Month").Str() + u"-" + day.Get(u"Day").Str(), u"2026-1-1");
  }

  // Refused: a filter that is no object, before anything is sent; a null
  // result slot; no graph builder.
  const std::size_t sent = Sent(u"BuildGraph").size();
  made = CComPtr<IDispatch>();
  // The date is passed in the filter's place too, as a value that is not an object.
  EXPECT_EQ(components->BuildMultiProjectTrendGraph(CBstr(u"CO_STATUS"), CBstr(u""), 0, from, from, VARIANT_FALSE,
                                                    VARIANT_FALSE, CBstr(u""), &made),
            E_INVALIDARG);
  EXPECT_FALSE(made);
  EXPECT_EQ(components->BuildMultiProjectSummaryGraph(CBstr(u""), CBstr(u"CO_STATUS"), CBstr(u""), 0, none,
                                                      VARIANT_FALSE, VARIANT_FALSE, CBstr(u""), nullptr),
            E_POINTER);
  // Covers both refusals above, the bad filter and the null result slot.
  EXPECT_EQ(Sent(u"BuildGraph").size(), sent);
  // Comes last because the builder is not installed again; a graph requested after this fails as
  // an unregistered class.
  RemoveGraphBuilder();
  EXPECT_EQ(components->BuildMultiProjectSummaryGraph(CBstr(u""), CBstr(u"CO_STATUS"), CBstr(u""), 0, none,
                                                      VARIANT_FALSE, VARIANT_FALSE, CBstr(u""), &made),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(made);
}

}  // namespace
}  // namespace qv::testing
