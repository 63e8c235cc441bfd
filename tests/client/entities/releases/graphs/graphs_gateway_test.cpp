// The graph builder, its definitions and the graphs it reads, over a
// project opened at the loopback gateway: definitions and their text, the
// graphs of the server's answers (summaries counted by the gateway, dated
// graphs with their filler rows), answers that do not hold together, and
// drill-down to the entities behind cells.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/project/graph_options.h"
#include "client/entities/releases/graphs/graph_builder.h"
#include "client/entities/releases/graphs/graph_definition.h"
#include "client/idl/factory_base.h"
#include "client/idl/graphs.h"
#include "client/idl/helpers.h"
#include "client/framework/types/object_type_manager.h"
#include "platform/automation/safearray.h"
#include "tests/client/framework/factory/factory_fixture.h"
#include "tests/client/framework/link_factories/link_fixture.h"
#include "tests/client/support/entity_ids.h"
#include "tests/client/support/thread_error.h"
#include "tests/client/support/variant_args.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::testing {
namespace {

// The result that calls needing data give on a graph without any. The cast is needed because the
// value is above the largest positive HRESULT.
constexpr HRESULT kEmptyGraph = static_cast<HRESULT>(0x800406A4u);

// An answer record of a graph: the names, types, row names and row values.
std::u16string GraphAnswer(const std::vector<std::u16string>& columns, const std::vector<std::u16string>& types,
                           const std::vector<std::u16string>& rows, const std::vector<std::u16string>& values,
                           const std::vector<std::pair<std::u16string, CBstr>>& more = {}) {
  // Writes a list as a record of its own whose entries are named by position: {A, B} becomes 0
  // with A and 1 with B. An empty list gives a record without entries.
  const auto nested = [](const std::vector<std::u16string>& items) {
    CFrec record;
    for (std::size_t i = 0; i < items.size(); ++i) record.Add(CBstr(static_cast<LONG>(i)), CBstr(items[i]));
    return record.WriteText();
  };
  CFrec answer;
  answer.Add(u"groupbynames", nested(columns));
  answer.Add(u"groupbytypes", nested(types));
  answer.Add(u"RowNames", nested(rows));
  answer.Add(u"RowValues", nested(values));
  // Added before EndRecord, so that extra entries such as Warnings belong to the same record as
  // the graph.
  for (const auto& [name, value] : more) answer.Add(name, value);
  // Closes the record, which lets a test join two answers into one text that is read back as two
  // graphs.
  answer.EndRecord();
  return answer.GetText().Str();
}

// Cells as drill-down reads them: groups of 4 (column, row, unused,
// unused), the first dimension of `width` elements.
VARIANT Areas(const std::vector<std::pair<LONG, LONG>>& cells, ULONG width = 4) {
  // In a safe array the first dimension varies fastest, so each cell's group lies together in
  // memory. With width 4 the cells {1, 0} and {-1, 0} put 1 and 0 at positions 0 and 1, and -1 and
  // 0 at positions 4 and 5. The caller owns the array and frees it with VariantClear.
  SAFEARRAYBOUND bounds[2] = {{width, 0}, {static_cast<ULONG>(cells.size()), 0}};
  VARIANT areas;
  VariantInit(&areas);
  areas.vt = VT_ARRAY | VT_I4;
  areas.parray = SafeArrayCreate(VT_I4, 2, bounds);
  void* raw = nullptr;
  SafeArrayAccessData(areas.parray, &raw);
  LONG* values = static_cast<LONG*>(raw);
  // A width below 2 has no room for a column and a row, and writing the second value of the last
  // group would run past the array.
  for (std::size_t i = 0; i < cells.size() && width >= 2; ++i) {
    values[i * width] = cells[i].first;
    values[i * width + 1] = cells[i].second;
  }
  SafeArrayUnaccessData(areas.parray);
  return areas;
}

class Graphs : public LinksAtTheGateway {
 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp returns only from that function. The wrapper stops here
    // as well, before a link that was not made is used.
    ASSERT_NO_FATAL_FAILURE(LinksAtTheGateway::SetUp());
    // Must come before CreateConnectionObject below, which finds the builder by its class name
    // through the installed creator.
    InstallGraphBuilder();
    requests_->ServeGraphs(gateway_);
    requests_->Update([](gateway::ProjectStore& store) {
      // Gives the store at least one Closed and one Open defect, so that the summary by status has
      // more than one column to count.
      store.Update(u"BUG", 12, u"BG_STATUS", u"Closed");
      store.Insert(u"BUG", 13, {{u"BG_STATUS", u"Open"}, {u"BG_SUMMARY", u"Third"}});
    });
    ASSERT_EQ(CreateConnectionObject(u"CGraphBuilder", CConnectionObjectArgs{Link(), nullptr, {}, false}, &made_), S_OK);
    ASSERT_EQ(made_->QueryInterface(IID_IGraphBuilder2, reinterpret_cast<void**>(&builder_)), S_OK);
  }
  void TearDown() override {
    // The members would otherwise be released only by the destructor, after TearDown, when the
    // creator has been removed and the base has ended its session.
    builder_.Release();
    made_.Release();
    RemoveGraphBuilder();
    LinksAtTheGateway::TearDown();
  }
  CComPtr<IGraphDefinition2> Definition(LONG module, LONG type) {
    CComPtr<IDispatch> made;
    // A refused pair is reported here, and the null pointer goes back to the caller.
    EXPECT_EQ(builder_->CreateGraphDefinition(module, type, &made), S_OK);
    CComPtr<IGraphDefinition2> definition;
    if (made) made->QueryInterface(IID_IGraphDefinition2, reinterpret_cast<void**>(&definition));
    return definition;
  }
  static std::u16string TextOf(IGraphDefinition* definition) {
    BSTR text = nullptr;
    EXPECT_EQ(definition->get_Text(&text), S_OK);
    // A null BSTR counts as an empty text, so the string is never built from a null pointer.
    const std::u16string read = text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return read;
  }
  static std::vector<std::u16string> NamesOf(const std::u16string& text) {
    CFrec record{CBstr(text)};
    record.ReadRecord();
    std::vector<std::u16string> names;
    // Keeps the order of the record, since the order of a definition's entries is itself under
    // test.
    for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
    return names;
  }
  // The graph of an answer text, for a definition of the module and type.
  HRESULT FromAnswer(const std::u16string& answer, LONG module, LONG type, CComPtr<IGraph3>& graph) {
    // The definition decides how the answer is read: the same text gives plain rows for type 0 and
    // filled days for types 2 and 3. `graph` is written only when a graph was made, so callers
    // pass an empty pointer and can test it afterwards.
    CComPtr<IGraphDefinition2> definition = Definition(module, type);
    CComPtr<IGraph> made;
    BSTR input = SysAllocString(answer.c_str());
    const HRESULT hr = builder_->GetGraphResultFromString(input, definition.get(), &made);
    SysFreeString(input);
    if (made) made->QueryInterface(IID_IGraph3, reinterpret_cast<void**>(&graph));
    return hr;
  }
  static std::vector<std::u16string> RowNames(IGraph* graph) {
    LONG rows = 0;
    graph->get_RowCount(&rows);
    std::vector<std::u16string> names;
    for (LONG r = 0; r < rows; ++r) {
      BSTR name = nullptr;
      graph->get_RowName(r, &name);
      names.push_back(name ? name : u"");
      SysFreeString(name);
    }
    return names;
  }
  static std::vector<std::vector<LONG>> Cells(IGraph* graph) {
    LONG rows = 0, columns = 0;
    graph->get_RowCount(&rows);
    graph->get_ColCount(&columns);
    std::vector<std::vector<LONG>> cells(static_cast<std::size_t>(rows));
    for (LONG r = 0; r < rows; ++r) {
      for (LONG c = 0; c < columns; ++c) {
        // get_Data takes the column before the row, while the result is indexed by row first. A
        // cell that cannot be read stays -1 and shows up in the comparison.
        LONG value = -1;
        graph->get_Data(c, r, &value);
        cells[static_cast<std::size_t>(r)].push_back(value);
      }
    }
    return cells;
  }

  CComPtr<IDispatch> made_;
  CComPtr<IGraphBuilder2> builder_;
};

TEST_F(Graphs, DefinitionsAreMadeOnlyForTheModulesAndTypesThatGoTogether) {
  struct Case {
    LONG module;
    LONG type;
    HRESULT expected;
  };
  // Neither number decides alone: type 1 is refused for module 1 and accepted for module 0, and
  // type 5 is refused for module 3 and accepted for modules 7 and 8.
  const Case cases[] = {
      {1, 1, E_INVALIDARG}, {3, 5, E_INVALIDARG}, {0, 1, S_OK},  {7, 5, S_OK},
      {8, 5, S_OK},         {4, 0, E_INVALIDARG}, {2, 4, E_INVALIDARG}, {6, 3, S_OK},
  };
  for (const Case& c : cases) {
    CComPtr<IDispatch> made;
    EXPECT_EQ(builder_->CreateGraphDefinition(c.module, c.type, &made), c.expected) << c.module << "/" << c.type;
    // A refused pair must leave the slot null; an accepted one must fill it.
    EXPECT_EQ(made.get() != nullptr, c.expected == S_OK);
  }
}

TEST_F(Graphs, ADefinitionsTextNamesItsGraphThenItsPropertiesByName) {
  CComPtr<IGraphDefinition2> definition = Definition(0, 0);
  ASSERT_TRUE(definition);
  VARIANT status;
  VariantInit(&status);
  CBstr(u"BG_STATUS").CopyToVariant(&status);
  ASSERT_EQ(definition->put_Property(1, status), S_OK);
  // Cleared before the text is read, so the value found there later must be the definition's own
  // copy.
  VariantClear(&status);
  VARIANT yes;
  VariantInit(&yes);
  yes.vt = VT_BOOL;
  yes.boolVal = VARIANT_TRUE;
  ASSERT_EQ(definition->put_Property(4, yes), S_OK);
  const std::u16string text = TextOf(definition.get());
  EXPECT_EQ(NamesOf(text), (std::vector<std::u16string>{u"ChartGroup", u"TableName", u"GroupByField", u"ShowNullParents"}));
  EXPECT_EQ(EntryOf(text, u"ChartGroup"), u"0");
  EXPECT_EQ(EntryOf(text, u"TableName"), u"BUG");
  EXPECT_EQ(EntryOf(text, u"GroupByField"), u"BG_STATUS");
  EXPECT_EQ(EntryOf(text, u"ShowNullParents"), u"Y");

  // A start date must be a date: a text that is none is refused and
  // nothing is stored; a date is written as its year, month and day.
  VARIANT notADate;
  VariantInit(&notADate);
  CBstr(u"soon").CopyToVariant(&notADate);
  EXPECT_EQ(definition->put_Property(3, notADate), E_INVALIDARG);
  VariantClear(&notADate);
  VARIANT read;
  VariantInit(&read);
  // S_FALSE is the answer for a known property without a value, so the refused text left nothing
  // behind.
  EXPECT_EQ(definition->get_Property(3, &read), S_FALSE);
  VARIANT day;
  VariantInit(&day);
  day.vt = VT_DATE;
  day.date = 46023.0;  // 2026-01-01
  ASSERT_EQ(definition->put_Property(3, day), S_OK);
  // The date is a record nested in the definition's entry. Its parts are plain numbers without
  // leading zeros, hence 2026-1-1.
  CFrec date{CBstr(EntryOf(TextOf(definition.get()), u"GraphFirstDate"))};
  date.ReadRecord();
  EXPECT_EQ(date.Get(u"Year").Str() + u"-" + date.Get(u"Month").Str() + u"-" + date.Get(u"Day").Str(), u"2026-1-1");
  // Ids outside the property table.
  EXPECT_EQ(definition->put_Property(6, day), E_INVALIDARG);
  EXPECT_EQ(definition->get_Property(13, &read), E_INVALIDARG);

  // The client core marks the fields shown by code on it.
  auto* options = dynamic_cast<IGraphPropertySetter*>(static_cast<IGraphDefinition*>(definition.get()));
  ASSERT_TRUE(options);
  ASSERT_EQ(MarkGroupByCodeFields(nullptr, CBstr(u"CY_CYCLE"), CBstr(u""), VARIANT_TRUE, *options), S_OK);
  EXPECT_EQ(EntryOf(TextOf(definition.get()), u"ShowFullPathXAxis"), u"Y");
}

TEST_F(Graphs, ADefectSummaryByStatusIsCountedByTheServer) {
  CComPtr<IGraphDefinition2> definition = Definition(0, 0);
  VARIANT status;
  VariantInit(&status);
  CBstr(u"BG_STATUS").CopyToVariant(&status);
  ASSERT_EQ(definition->put_Property(1, status), S_OK);
  VariantClear(&status);
  CComPtr<IDispatch> made;
  ASSERT_EQ(builder_->BuildGraph(definition.get(), &made), S_OK);
  CComPtr<IGraph3> graph;
  ASSERT_EQ(made->QueryInterface(IID_IGraph3, reinterpret_cast<void**>(&graph)), S_OK);
  // The definition's text travels as the Spec entry of the request, so the field is read with two
  // nested lookups.
  EXPECT_EQ(EntryOf(EntryOf(Sent(u"BuildGraph").back(), u"Spec"), u"GroupByField"), u"BG_STATUS");
  // One row; a column per status the store holds, counted.
  LONG columns = 0;
  ASSERT_EQ(graph->get_ColCount(&columns), S_OK);
  std::map<std::u16string, LONG> byStatus;
  LONG total = 0;
  for (LONG c = 0; c < columns; ++c) {
    BSTR name = nullptr;
    ASSERT_EQ(graph->get_ColName(c, &name), S_OK);
    LONG count = 0;
    ASSERT_EQ(graph->get_Data(c, 0, &count), S_OK);
    byStatus[name ? name : u""] = count;
    total += count;
    SysFreeString(name);
  }
  // As the store holds them.
  std::map<std::u16string, LONG> stored;
  // The expected counts are taken from the store and not written down, so that other defects in
  // the sample data do not break the test. A status seen for the first time starts at 0.
  requests_->Update([&stored](gateway::ProjectStore& store) {
    for (const gateway::ListRow& row : gateway::AllRows(store, u"BUG", u"BG_STATUS")) {
      ++stored[gateway::ValueOf(row, u"BG_STATUS")];
    }
  });
  EXPECT_EQ(byStatus, stored);
  // Guards against both maps lacking the status changed in SetUp. The index operator inserts a 0
  // when the name is absent, so this must follow the comparison of the maps.
  EXPECT_GE(byStatus[u"Closed"], 1);
  LONG graphTotal = 0;
  EXPECT_EQ(graph->get_GraphTotal(&graphTotal), S_OK);
  EXPECT_EQ(graphTotal, total);
  BSTR none = nullptr;
  // Column indices run from 0 to columns - 1, so `columns` is the first one outside; in the next
  // check row 1 is outside, since a summary has the single row 0. There `total` only serves as a
  // slot, its comparison being done.
  EXPECT_EQ(graph->get_ColName(columns, &none), E_INVALIDARG);
  EXPECT_EQ(graph->get_Data(0, 1, &total), E_INVALIDARG);
}

// A dated answer: days 2 and 5 with their counts. A trend fills the days
// between with zeros, a progress graph with the next day's counts.
TEST_F(Graphs, DatedGraphsFillTheDaysBetween) {
  const std::u16string answer = GraphAnswer({u"A", u"B"}, {u"0", u"0"}, {u"2", u"5"}, {u"1,2", u"3,4"});
  // The graph starts at day 0 whatever the first day of the answer is, and a star marks each row
  // that was filled in.
  const std::vector<std::u16string> names{u"*0", u"*1", u"2", u"*3", u"*4", u"5"};
  struct Case {
    LONG type;
    std::vector<std::vector<LONG>> cells;
  };
  // For type 3 the days 0, 1, 3 and 4 are zeros. For type 2 the days 0 and 1 take the counts of
  // day 2, which are 1 and 2, and the days 3 and 4 take those of day 5, which are 3 and 4.
  const Case cases[] = {
      {3, {{0, 0}, {0, 0}, {1, 2}, {0, 0}, {0, 0}, {3, 4}}},
      {2, {{1, 2}, {1, 2}, {1, 2}, {3, 4}, {3, 4}, {3, 4}}},
  };
  for (const Case& c : cases) {
    CComPtr<IGraph3> graph;
    ASSERT_EQ(FromAnswer(answer, 0, c.type, graph), S_OK);
    EXPECT_EQ(RowNames(graph.get()), names);
    EXPECT_EQ(Cells(graph.get()), c.cells);
  }
}

// One row of `width` columns named by their numbers, every count 1.
std::u16string WideAnswer(std::size_t width, const char16_t* day) {
  // With width 3 the columns are named 0, 1 and 2 and the counts read "1,1,1". The types must be
  // as many as the columns, or the answer would be refused for that and not for its size.
  std::vector<std::u16string> columns;
  std::vector<std::u16string> types(width, u"0");
  std::u16string counts;
  for (std::size_t i = 0; i < width; ++i) {
    columns.push_back(CBstr(static_cast<LONG>(i)).Str());
    counts += i == 0 ? u"1" : u",1";
  }
  return GraphAnswer(columns, types, {day}, {counts});
}

TEST_F(Graphs, AnswersThatDoNotHoldTogetherAreRefused) {
  struct Case {
    const char* what;
    std::u16string answer;
    LONG type;
  };
  // The first three break the match of names, types and counts, the next two the order and the
  // range of days. Day 10999 needs rows 0 to 10999, which over 1000 columns is 11 million cells.
  // Types 2 and 3 fill in different ways, so the limit is tried for both.
  const Case cases[] = {
      {"a row narrower than the names", GraphAnswer({u"A", u"B"}, {u"0", u"0"}, {u"x"}, {u"1"}), 0},
      {"fewer types than names", GraphAnswer({u"A", u"B"}, {u"0"}, {u"x"}, {u"1,2"}), 0},
      {"a count that is no number", GraphAnswer({u"A"}, {u"0"}, {u"x"}, {u"one"}), 0},
      {"days that go back", GraphAnswer({u"A"}, {u"0"}, {u"5", u"2"}, {u"1", u"2"}), 3},
      {"a day past any chart", GraphAnswer({u"A"}, {u"0"}, {u"2000000000"}, {u"1"}), 3},
      // A few kilobytes whose filler rows would be millions of cells, for
      // zero fill and carry alike.
      {"a late day of many columns", WideAnswer(1000, u"10999"), 3},
      {"a late day of many columns, carried", WideAnswer(1000, u"10999"), 2},
  };
  for (const Case& c : cases) {
    CComPtr<IGraph3> graph;
    EXPECT_EQ(FromAnswer(c.answer, 0, c.type, graph), E_INVALIDARG) << c.what;
    EXPECT_FALSE(graph) << c.what;
  }
  // No record at all: no graph.
  CComPtr<IGraph3> graph;
  // S_FALSE counts as success for SUCCEEDED, so a caller has to look at the pointer to learn that
  // there is no graph.
  EXPECT_EQ(FromAnswer(u"", 0, 0, graph), S_FALSE);
  EXPECT_FALSE(graph);
  // The same late day over the few columns of a chart is a graph.
  ASSERT_EQ(FromAnswer(WideAnswer(3, u"10999"), 0, 3, graph), S_OK);
  LONG rows = 0;
  ASSERT_EQ(graph->get_RowCount(&rows), S_OK);
  // Day 10999 with the filler days 0 to 10998 before it. Over three columns that is 33,000 cells,
  // so it is the number of cells and not the day alone that had the wide answers refused.
  EXPECT_EQ(rows, 11000);
}

// Several definitions go to the server in one request, a graph per answer
// record and an empty entry per null definition; a started build hands
// back the server's text, which makes a graph later; the answer's warnings
// and attributes come with the graph.
TEST_F(Graphs, SeveralGraphsInOneRequestAndAStartedBuildsAnswerReadLater) {
  const std::u16string summary = GraphAnswer({u"Open"}, {u"0"}, {u"BUG"}, {u"2"});
  const std::u16string dated = GraphAnswer({u"Open"}, {u"0"}, {u"0", u"2"}, {u"1", u"3"});
  // Takes the place of the handler installed by ServeGraphs. It refers to the local strings, so
  // they must live until the last request it answers.
  gateway_.Handle(u"BuildGraph", [&](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(summary + dated);
  });
  CComPtr<IGraphDefinition2> first = Definition(0, 0);
  CComPtr<IGraphDefinition2> third = Definition(0, 3);
  SAFEARRAYBOUND bound{3, 0};
  VARIANT definitions;
  VariantInit(&definitions);
  definitions.vt = VT_ARRAY | VT_DISPATCH;
  definitions.parray = SafeArrayCreate(VT_DISPATCH, 1, &bound);
  IDispatch* elements[] = {first.get(), nullptr, third.get()};
  // The array takes a reference of its own to each object put into it, and VariantClear gives
  // those back. The definitions stay alive through `first` and `third` and can be put into the
  // second array below.
  for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(definitions.parray, &i, elements[i]);
  CComPtr<IList> graphs;
  ASSERT_EQ(builder_->BuildMultipleGraphs(definitions, &graphs), S_OK);
  VariantClear(&definitions);
  ASSERT_EQ(Sent(u"BuildGraph").size(), 1u);
  // The Spec holds the texts one after the other, and the null definition adds nothing. Two
  // records thus come back for three elements, and they must be matched to the definitions that
  // are not null, in order.
  EXPECT_EQ(EntryOf(Sent(u"BuildGraph").back(), u"Spec"), TextOf(first.get()) + TextOf(third.get()));
  std::vector<LONG> rows;
  LONG count = 0;
  graphs->get_Count(&count);
  // Lists count from 1, unlike the rows and columns of a graph.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    graphs->get_Item(i, &item);
    CComPtr<IGraph> graph;
    if (item.vt == VT_DISPATCH && item.pdispVal) item.pdispVal->QueryInterface(IID_IGraph, reinterpret_cast<void**>(&graph));
    VariantClear(&item);
    // Stays -1 for the entry that holds no graph, which sets it apart from a graph of no rows.
    LONG n = -1;
    if (graph) graph->get_RowCount(&n);
    rows.push_back(n);
  }
  // The summary has one row, the null definition no graph, and the trend's days 0 and 2 become
  // three rows.
  EXPECT_EQ(rows, (std::vector<LONG>{1, -1, 3}));  // the trend's day 1 filled
  // One graph the answer cannot make is the failure of the whole request:
  // no list of half the graphs.
  const std::u16string ragged = GraphAnswer({u"Open", u"Closed"}, {u"0", u"0"}, {u"BUG"}, {u"2"});
  // The first record is good and the second has two names but one count, so the failure comes
  // after a graph could already have been made.
  gateway_.Handle(u"BuildGraph", [&](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(summary + ragged);
  });
  VariantInit(&definitions);
  definitions.vt = VT_ARRAY | VT_DISPATCH;
  definitions.parray = SafeArrayCreate(VT_DISPATCH, 1, &bound);
  for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(definitions.parray, &i, elements[i]);
  // Drops the first list, so that the pointer checked after the call can only be one that this
  // call wrote.
  graphs.Release();
  EXPECT_EQ(builder_->BuildMultipleGraphs(definitions, &graphs), E_INVALIDARG);
  EXPECT_FALSE(graphs);
  VariantClear(&definitions);
  // Not an array of objects.
  VARIANT notObjects = NumberArg(3);
  graphs.Release();
  EXPECT_EQ(builder_->BuildMultipleGraphs(notObjects, &graphs), E_INVALIDARG);
  EXPECT_FALSE(graphs);

  // A started build: the server's answer as it came, read afterwards.
  CFrec warning;
  // When read back, the Code becomes the name of the warning and the other three entries become
  // its values, in the order they are added here.
  warning.Add(u"Domain", u"DEMO");
  warning.Add(u"Project", u"Other");
  warning.Add(u"Code", u"7");
  warning.Add(u"ErrorMessage", u"Not reachable");
  warning.EndRecord();
  CFrec attributes;
  attributes.Add(u"Title", u"Defects");
  const std::u16string started = GraphAnswer({u"Open"}, {u"0"}, {u"BUG"}, {u"2"},
                                             {{u"Warnings", warning.GetText()}, {u"ATTRIBUTES", attributes.WriteText()}});
  gateway_.Handle(u"StartBuildGraph", [&](const gateway::GatewayRequest&) -> gateway::Reply {
    return gateway::Answer().Text(started);
  });
  BSTR answer = nullptr;
  ASSERT_EQ(builder_->StartBuildGraph(first.get(), &answer), S_OK);
  EXPECT_EQ(EntryOf(Sent(u"StartBuildGraph").back(), u"Spec"), TextOf(first.get()));
  CComPtr<IGraph> read;
  // The text goes in unchanged together with the definition it was started for, since the text
  // alone does not say how its rows are to be read.
  ASSERT_EQ(builder_->GetGraphResultFromString(answer, first.get(), &read), S_OK);
  SysFreeString(answer);
  CComPtr<IGraph3> graph;
  ASSERT_EQ(read->QueryInterface(IID_IGraph3, reinterpret_cast<void**>(&graph)), S_OK);
  BSTR title = nullptr;
  BSTR name = SysAllocString(u"Title");
  EXPECT_EQ(graph->get_MetadataAttribute(name, &title), S_OK);
  EXPECT_EQ(std::u16string(title ? title : u""), u"Defects");
  SysFreeString(name);
  SysFreeString(title);
  CComPtr<IList> warnings;
  ASSERT_EQ(graph->get_Warnings(&warnings), S_OK);
  count = 0;
  warnings->get_Count(&count);
  ASSERT_EQ(count, 1);
  VARIANT item;
  VariantInit(&item);
  warnings->get_Item(1, &item);
  CComPtr<INamedListValue> named;
  ASSERT_EQ(item.vt, VT_DISPATCH);
  item.pdispVal->QueryInterface(IID_INamedListValue, reinterpret_cast<void**>(&named));
  VariantClear(&item);
  ASSERT_TRUE(named);
  BSTR code = nullptr;
  named->get_Name(&code);
  // The name is the warning's code as text, "7".
  EXPECT_EQ(std::u16string(code ? code : u""), u"7");
  SysFreeString(code);
  CComPtr<IList> values;
  named->get_Values(&values);
  std::vector<std::u16string> texts;
  LONG n = 0;
  if (values) values->get_Count(&n);
  for (LONG v = 1; v <= n; ++v) {
    VARIANT value;
    VariantInit(&value);
    values->get_Item(v, &value);
    texts.push_back(CBstr::FromVariant(value));
    VariantClear(&value);
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"DEMO", u"Other", u"Not reachable"}));
}

TEST_F(Graphs, AnEmptyGraphCountsNothingAndHasNoTotal) {
  CComPtr<IGraph3> graph;
  // The answer names a column but has no rows, and the graph then reports no columns either.
  ASSERT_EQ(FromAnswer(GraphAnswer({u"A"}, {u"0"}, {}, {}), 0, 0, graph), S_OK);
  LONG count = -1;
  EXPECT_EQ(graph->get_ColCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(graph->get_RowCount(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(graph->get_GraphTotal(&count), kEmptyGraph);
  // Takes the text right after the failing call, before another call on this thread can replace
  // it.
  EXPECT_EQ(TakeThreadErrorDescription(), u"Empty graph data.");
  VARIANT areas = Areas({{0, 0}});
  CComPtr<IList> list;
  // Cell 0, 0 lies outside a graph without rows, yet the answer is the empty-graph code and not
  // E_INVALIDARG: the check for data comes before the check of the cells.
  EXPECT_EQ(graph->MultiDrillDown(areas, &list), kEmptyGraph);
  VariantClear(&areas);
  // A graph whose rows all sum below zero has no largest positive total.
  graph.Release();
  ASSERT_EQ(FromAnswer(GraphAnswer({u"A", u"B"}, {u"0", u"0"}, {u"x"}, {u"-1,-2"}), 0, 0, graph), S_OK);
  // The only row sums to -1 + -2 = -3. The largest total starts from 0, so 0 is what comes back.
  EXPECT_EQ(graph->get_MaxValue(&count), S_OK);
  EXPECT_EQ(count, 0);
  BSTR missing = nullptr;
  BSTR name = SysAllocString(u"NoSuch");
  // An unknown attribute is no error: the call succeeds and the text is null, which a caller has
  // to check for.
  EXPECT_EQ(graph->get_MetadataAttribute(name, &missing), S_OK);
  EXPECT_EQ(missing, nullptr);
  SysFreeString(name);
}

TEST_F(Graphs, DrillDownBringsTheEntitiesBehindTheCells) {
  // One record for the whole answer here, while the cross-project handler below closes a record
  // per project, each with its own list of ids.
  gateway_.Handle(u"DrillDown", [](const gateway::GatewayRequest&) -> gateway::Reply {
    CFrec answer;
    answer.Add(u"IDS", u"7,12");
    return gateway::Answer().Text(answer.WriteText().Str());
  });
  gateway_.Handle(u"CrossDrillDown", [](const gateway::GatewayRequest&) -> gateway::Reply {
    CFrec answer;
    answer.Add(u"PROJECT_UID", u"P1");
    answer.Add(u"IDS", u"3,4");
    answer.EndRecord();
    answer.Add(u"PROJECT_UID", u"P2");
    answer.Add(u"IDS", u"9");
    answer.EndRecord();
    return gateway::Answer().Text(answer.GetText().Str());
  });
  const std::u16string answer = GraphAnswer({u"Open", u"Closed"}, {u"0", u"0"}, {u"BUG"}, {u"2,1"});
  CComPtr<IGraph3> defects;
  ASSERT_EQ(FromAnswer(answer, 0, 0, defects), S_OK);
  // The first cell is column 1, row 0. The second has column -1, which stands for the row's total
  // and is sent to the server as "<total>".
  VARIANT areas = Areas({{1, 0}, {-1, 0}});
  CComPtr<IList> list;
  ASSERT_EQ(defects->MultiDrillDown(areas, &list), S_OK);
  EXPECT_EQ(IdsOf(list.get()), (std::vector<LONG>{7, 12}));
  // The cells are records nested two levels deep in the request, one per cell, naming the column
  // and the row by their titles and not by their indices.
  CFrec cells{CBstr(EntryOf(EntryOf(Sent(u"DrillDown").back(), u"DrillDown"), u"Cells"))};
  std::vector<std::u16string> named;
  while (cells.ReadRecord() == 1) named.push_back(cells.Get(u"Column").Str() + u"/" + cells.Get(u"Row").Str());
  EXPECT_EQ(named, (std::vector<std::u16string>{u"Closed/BUG", u"<total>/BUG"}));

  CComPtr<IList> byProject;
  // Uses the same areas again, which is why they are cleared only after this part.
  ASSERT_EQ(defects->CrossDrillDown(areas, &byProject), S_OK);
  // A named list per project: its ids as texts.
  std::vector<std::u16string> projects;
  LONG count = 0;
  byProject->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    byProject->get_Item(i, &item);
    CComPtr<INamedListValue> named;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IID_INamedListValue, reinterpret_cast<void**>(&named));
    }
    // The interface asked for above holds its own reference, so the item can be cleared before the
    // fatal check, which would otherwise leave it behind on failure.
    VariantClear(&item);
    ASSERT_TRUE(named);
    BSTR name = nullptr;
    named->get_Name(&name);
    CComPtr<IList> values;
    named->get_Values(&values);
    LONG n = 0;
    if (values) values->get_Count(&n);
    std::u16string line = name ? name : u"";
    SysFreeString(name);
    for (LONG v = 1; v <= n; ++v) {
      VARIANT value;
      VariantInit(&value);
      values->get_Item(v, &value);
      line += u" " + CBstr::FromVariant(value);
      VariantClear(&value);
    }
    projects.push_back(line);
  }
  // The ids "3,4" of a project come back as two separate values, so its line reads "P1 3 4".
  EXPECT_EQ(projects, (std::vector<std::u16string>{u"P1 3 4", u"P2 9"}));
  VariantClear(&areas);

  // The entities behind ids of a table the object model knows, their
  // fields as the answer gives them.
  gateway_.Handle(u"DrillDownData", [](const gateway::GatewayRequest&) -> gateway::Reply {
    CFrec fields;
    fields.Add(u"BG_STATUS", u"Closed");
    CFrec answer;
    answer.Add(u"ID", u"12");
    answer.Add(u"FIELDS", fields.WriteText());
    answer.EndRecord();
    answer.Add(u"NOTE", u"a record without ID is passed over");
    answer.EndRecord();
    return gateway::Answer().Text(answer.GetText().Str());
  });
  {
    BSTR bug = SysAllocString(u"BUG");
    BSTR twelve = SysAllocString(u"12");
    CComPtr<IList> entities;
    // The link finds the table's factory through the object-type table,
    // as the module installs it.
    IObjectTypeTable* const previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
    // Checked with EXPECT and not ASSERT: a fatal failure would return at once and leave this
    // test's table set for the tests that follow.
    EXPECT_EQ(defects->DrillDownData(bug, twelve, &entities), S_OK);
    SetObjectTypeTable(previous);
    EXPECT_EQ(IdsOf(entities.get()), (std::vector<LONG>{12}));
    // Reading moves the record along and so changes it; doing that inside the lambda lets the
    // finished record be const. The asterisk expected under FIELDS is what the graph sends, as the
    // caller names no fields.
    const CFrec asked = [&] {
      CFrec record{CBstr(Sent(u"DrillDownData").back())};
      record.ReadRecord();
      return record;
    }();
    EXPECT_EQ(asked.Get(u"TABLE_NAME").Str() + u" " + asked.Get(u"IDS").Str() + u" " + asked.Get(u"FIELDS").Str(),
              u"BUG 12 *");
    SysFreeString(bug);
    SysFreeString(twelve);
  }

  // A release graph has no factory to list; malformed cells are refused.
  CComPtr<IGraph3> releases;
  // The same answer text as for the defects, so only the module of the definition can cause the
  // refusal that follows.
  ASSERT_EQ(FromAnswer(answer, 7, 0, releases), S_OK);
  areas = Areas({{0, 0}});
  list.Release();
  EXPECT_EQ(releases->MultiDrillDown(areas, &list), E_UNEXPECTED);
  VariantClear(&areas);
  // In turn: groups of three elements and not four, column 5 of a graph with two, row 3 of a graph
  // with one, and a number in place of an array. VARIANT is a plain structure, so the loop
  // variable shares the array with the list's element, and clearing it once frees it.
  for (VARIANT bad : {Areas({{0, 0}}, 3), Areas({{5, 0}}), Areas({{0, 3}}), NumberArg(4)}) {
    list.Release();
    EXPECT_EQ(defects->MultiDrillDown(bad, &list), E_INVALIDARG);
    EXPECT_FALSE(list);
    VariantClear(&bad);
  }
  // Only a table the object model knows is asked for.
  BSTR table = SysAllocString(u"NO_SUCH_TABLE");
  BSTR ids = SysAllocString(u"1");
  list.Release();
  const std::size_t asked = Sent(u"DrillDownData").size();
  EXPECT_EQ(defects->DrillDownData(table, ids, &list), E_INVALIDARG);
  // The number of requests is unchanged, so the table was refused before anything was sent to the
  // server.
  EXPECT_EQ(Sent(u"DrillDownData").size(), asked);
  SysFreeString(table);
  SysFreeString(ids);
}

}  // namespace
}  // namespace qv::testing
