// The test factory at the gateway: tests added from a name or an array
// (trimmed, checked, in the factory's folder or the one given; a name the
// folder holds hands out that test with 1055), folder lists, hidden data,
// removal, checked-out count and the list the requirement coverage builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/factories/object_type_table.h"
#include "client/core/project/project_services.h"
#include "client/core/values/variant_list.h"
#include "client/entities/releases/graphs/graph_builder.h"
#include "client/framework/types/object_type_manager.h"
#include "client/idl/graphs.h"
#include "client/idl/filter.h"
#include "platform/automation/safearray.h"
#include "platform/text/utf.h"
#include "tests/client/entities/test_plan/tests/tests_fixture.h"
#include "tests/client/framework/template_support/fake_subtype.h"

namespace qv::testing {
namespace {

using TestFactory = TestsAtTheGateway;

constexpr HRESULT ProductError(LONG code) { return static_cast<HRESULT>(0x80040000u + code); }

// An array of VARIANTs: texts, and numbers for the elements given as such.
VARIANT Array(const std::vector<VARIANT>& elements) {
  VARIANT value;
  VariantInit(&value);
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
  for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i) {
    SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&elements[static_cast<std::size_t>(i)]));
  }
  value.vt = VT_ARRAY | VT_VARIANT;
  value.parray = array;
  return value;
}

std::vector<LONG> IdsOf(IList* list) {
  std::vector<LONG> ids;
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    list->get_Item(i, &item);
    CComPtr<IBaseField> field;
    if (item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)))) {
      VARIANT id;
      VariantInit(&id);
      field->get_ID(&id);
      ids.push_back(id.lVal);
    }
    VariantClear(&item);
  }
  return ids;
}

TEST_F(TestFactory, AddingFromANameOrAnArrayPostsTheTrimmedNameInTheFolder) {
  struct Case {
    LONG folder;
    std::vector<VARIANT> data;  // one element: the value itself
    std::u16string name;
    const char16_t* subject;  // null: none posted
  };
  const Case cases[] = {
      {5, {TextValue(u"  Login page  ")}, u"Login page", u"5"},
      {-1, {TextValue(u"Project wide")}, u"Project wide", nullptr},
      {12, {TextValue(u"Only a name"), TextValue(u"AUTOMATED")}, u"Only a name", u"12"},
      {12, {TextValue(u"Elsewhere"), TextValue(u"MANUAL"), TextValue(u"bob"), NumberValue(6)}, u"Elsewhere", u"6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(c.name));
    CComPtr<ITestFactory2> tests = Tests(c.folder);
    VARIANT data = c.data.size() == 1 ? c.data[0] : Array(c.data);
    CComPtr<IDispatch> item;
    ASSERT_EQ(tests->AddItem(data, &item), S_OK);
    if (c.data.size() != 1) VariantClear(&data);
    const CFrec sent = LastSent(u"PostTest");
    EXPECT_EQ(sent.Get(u"NAME").Str(), c.name);
    EXPECT_EQ(sent.Exists(u"SUBJECT"), c.subject != nullptr);
    if (c.subject) {
      EXPECT_EQ(sent.Get(u"SUBJECT").Str(), c.subject);
    }
    EXPECT_EQ(sent.Get(u"TESTER").Str(), c.data.size() > 2 ? u"bob" : u"alice");
    if (c.data.size() > 1) {
      EXPECT_EQ(sent.Get(u"TYPE").Str(), CBstr::FromVariant(c.data[1]));
    }
    CComPtr<ITest3> test;
    ASSERT_EQ(item->QueryInterface(ITest3::kIid, reinterpret_cast<void**>(&test)), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(test->get_Name(&name), S_OK);
    EXPECT_EQ(std::u16string(qv::BstrView(name)), c.name);
    SysFreeString(name);
  }
  for (const Case& c : cases) {
    for (VARIANT element : c.data) VariantClear(&element);
  }
}

TEST_F(TestFactory, RefusedItemDataPostsNothing) {
  struct Case {
    const char* what;
    std::vector<VARIANT> data;
    HRESULT error;
    std::u16string message;
  };
  const Case cases[] = {
      {"five elements",
       {TextValue(u"a"), TextValue(u"MANUAL"), TextValue(u"alice"), NumberValue(5), TextValue(u"more")},
       ProductError(1281),
       u"Wrong number of array elements."},
      {"a percent sign", {TextValue(u"100% done")}, ProductError(5100),
       u"The characters \\/:\"?'<>|*% are not allowed."},
      {"the root subject", {TextValue(u"At the root"), TextValue(u"MANUAL"), TextValue(u"alice"), NumberValue(0)}, ProductError(5100),
       u"Cannot add\\move test directly to the root subject."},
      {"a blank name", {TextValue(u"   ")}, E_INVALIDARG, u""},
  };
  CComPtr<ITestFactory2> tests = Tests(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT data = c.data.size() == 1 ? c.data[0] : Array(c.data);
    IDispatch* item = reinterpret_cast<IDispatch*>(tests.get());  // what the slot held before
    EXPECT_EQ(tests->AddItem(data, &item), c.error);
    EXPECT_EQ(item, nullptr);
    if (!c.message.empty()) {
      EXPECT_EQ(ErrorText(), c.message);
    }
    if (c.data.size() != 1) VariantClear(&data);
  }
  EXPECT_TRUE(Sent(u"PostTest").empty());
  for (const Case& c : cases) {
    for (VARIANT element : c.data) VariantClear(&element);
  }
}

TEST_F(TestFactory, ANameTheFolderHoldsHandsOutThatTestWithTheServersRefusal) {
  CComPtr<ITestFactory2> tests = Tests(5);
  VARIANT name = TextValue(u"Logout");
  CComPtr<IDispatch> item;
  EXPECT_EQ(tests->AddItem(name, &item), ProductError(1055));
  VariantClear(&name);
  EXPECT_EQ(ErrorText(), u"A test with this name already exists in the folder.");
  ASSERT_TRUE(item);
  CComPtr<IBaseField> field;
  ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
  VARIANT id;
  VariantInit(&id);
  ASSERT_EQ(field->get_ID(&id), S_OK);
  EXPECT_EQ(id.lVal, 2);
  // The same name in another folder is a new test.
  CComPtr<ITestFactory2> other = Tests(6);
  name = TextValue(u"Logout");
  CComPtr<IDispatch> made;
  EXPECT_EQ(other->AddItem(name, &made), S_OK);
  VariantClear(&name);
}

// A refusal that names no test: the test of that name is looked up in the
// folder the test was posted in, not in the factory's; without a folder
// there is no telling which test it was, and none is handed out.
TEST_F(TestFactory, ARefusalWithoutAnIdLooksTheNameUpInThePostedFolderOnly) {
  gateway_.Serve(u"PostTest", gateway::Answer::Error(static_cast<long long>(ProductError(1055)),
                                                     u"A test with this name already exists in the folder."));
  struct Case {
    const char* what;
    LONG factoryFolder;
    std::vector<VARIANT> data;  // one element: the value itself
    LONG found;                 // 0: no test handed out
  };
  const Case cases[] = {
      {"the factory's folder", 5, {TextValue(u"Logout")}, 2},
      {"another folder", 5, {TextValue(u"Search"), TextValue(u"FLOW"), TextValue(u"alice"), NumberValue(6)}, 3},
      {"no folder", -1, {TextValue(u"Logout")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<ITestFactory2> tests = Tests(c.factoryFolder);
    VARIANT data = c.data.size() == 1 ? c.data[0] : Array(c.data);
    const std::size_t lists = Sent(u"GetTestValue").size();
    IDispatch* item = reinterpret_cast<IDispatch*>(tests.get());  // what the slot held before
    EXPECT_EQ(tests->AddItem(data, &item), ProductError(1055));
    if (c.data.size() != 1) VariantClear(&data);
    CComPtr<IDispatch> held;
    held.Attach(item);
    if (c.found == 0) {
      EXPECT_EQ(item, nullptr);
      EXPECT_EQ(Sent(u"GetTestValue").size(), lists);
      continue;
    }
    ASSERT_TRUE(item);
    CComPtr<IBaseField> field;
    ASSERT_EQ(item->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field)), S_OK);
    VARIANT id;
    VariantInit(&id);
    ASSERT_EQ(field->get_ID(&id), S_OK);
    EXPECT_EQ(id.lVal, c.found);
    ASSERT_GT(Sent(u"GetTestValue").size(), lists);
    const std::u16string lookup = Sent(u"GetTestValue")[lists];
    CFrec asked{CBstr(lookup)};
    asked.ReadRecord();
    EXPECT_FALSE(asked.Exists(u"SUBJECT_ID"));
  }
  for (const Case& c : cases) {
    for (VARIANT element : c.data) VariantClear(&element);
  }
}

TEST_F(TestFactory, AFoldersListsNameItAndAskForLinkage) {
  struct Case {
    LONG folder;
    std::vector<LONG> ids;
  };
  for (const Case& c : {Case{5, {1, 2}}, Case{6, {3}}, Case{-1, {1, 2, 3}}}) {
    SCOPED_TRACE(c.folder);
    CComPtr<ITestFactory2> tests = Tests(c.folder);
    CComPtr<IList> list;
    ASSERT_EQ(tests->NewList(CBstr(u""), &list), S_OK);
    EXPECT_EQ(IdsOf(list.get()), c.ids);
    const CFrec sent = LastSent(u"GetTestValue");
    EXPECT_EQ(sent.Exists(u"SUBJECT_ID"), c.folder != -1);
    if (c.folder != -1) {
      EXPECT_EQ(sent.GetLong(u"SUBJECT_ID"), c.folder);
    }
    EXPECT_TRUE(sent.Exists(u"HAS_LINKAGE"));
    EXPECT_FALSE(sent.Exists(u"HIDING"));
    // The fields every test list asks for beyond the table's.
    const std::u16string fields = sent.Get(u"FIELDS").Str();
    for (const char16_t* extra : {u"TEST_COVER_COUNT", u"ALERT_DATA", u"HAS_TEST_PARAMS", u"TS_CLASS_NAME"}) {
      EXPECT_NE(fields.find(extra), std::u16string::npos) << qv::text::Utf16ToUtf8(extra);
    }
  }
}

TEST_F(TestFactory, HiddenDataIsRefusedToOtherUsers) {
  CComPtr<ITestFactory2> tests = Tests(5);
  VARIANT_BOOL ignoring = VARIANT_TRUE;
  EXPECT_EQ(tests->get_IgnoreDataHiding(&ignoring), ProductError(1300));
  EXPECT_EQ(ignoring, VARIANT_FALSE);
  EXPECT_EQ(tests->put_IgnoreDataHiding(VARIANT_TRUE), ProductError(1300));
  EXPECT_EQ(ErrorText(), u"You do not have the required permissions to execute this action.");
}

using AdministratorsTestFactory = TestsOfAnAdministrator;

TEST_F(AdministratorsTestFactory, OnceHiddenDataIsAskedForEveryListAsksForIt) {
  CComPtr<ITestFactory2> tests = Tests(5);
  ASSERT_EQ(tests->put_IgnoreDataHiding(VARIANT_TRUE), S_OK);
  for (const char16_t* filter : {u"", u"[Filter]{\r\nColumnName:TS_NAME,\r\nLogicalFilter:Login\r\n}"}) {
    CComPtr<IList> list;
    ASSERT_EQ(tests->NewList(CBstr(filter), &list), S_OK);
    EXPECT_EQ(LastSent(u"GetTestValue").Get(u"HIDING").Str(), u"Y");
  }
}

TEST_F(TestFactory, RemovalDeletesOnTheServerAndCheckedOutCountIsTheServers) {
  requests_->Update([](gateway::ProjectStore& store) {
    store.Update(u"TEST", 1, u"VC_CHECKOUT_USER_NAME", u"alice");
    store.Update(u"TEST", 3, u"VC_CHECKOUT_USER_NAME", u"alice");
  });
  CComPtr<ITestFactory2> tests = Tests(-1);
  CComPtr<IVersionedEntitiesFactory> versions;
  ASSERT_EQ(tests->QueryInterface(IVersionedEntitiesFactory::kIid, reinterpret_cast<void**>(&versions)), S_OK);
  LONG count = 0;
  ASSERT_EQ(versions->get_CheckedOutEntitiesCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  const CFrec asked = LastSent(u"GetCheckedOutCount");
  EXPECT_EQ(asked.GetLong(u"OBJTYPE"), 10);
  EXPECT_EQ(asked.Get(u"TABLE_NAME").Str(), u"TEST");

  ASSERT_EQ(tests->RemoveItem(Key(3)), S_OK);
  EXPECT_EQ(LastSent(u"DeleteTest").Get(u"IDS").Str(), u"3");
  EXPECT_EQ(requests_->Stored(u"TEST", 3, u"TS_NAME"), u"(no row)");
}

TEST_F(TestFactory, TheRepositoryStoragePairsTheTestRepositoryWithTheLocalCache) {
  CComPtr<ITestFactory2> tests = Tests(-1);
  CComPtr<IDispatch> storage;
  ASSERT_EQ(tests->get_RepositoryStorage(&storage), S_OK);
  EXPECT_TRUE(storage);
  // The project's test repository, as the storage keeps a server path.
  EXPECT_EQ(maker_->storage->serverPath.Str(), u"\\\\sample\\repository\\tests");
  const std::u16string client = maker_->storage->clientPath.Str();
  // Below the cache folder, the project's folder and then "Test".
  ASSERT_GT(client.size(), 5u);
  EXPECT_EQ(client.substr(client.size() - 4), u"Test") << qv::text::Utf16ToUtf8(client);
}

// The tests' graphs through the connection's graph builder, which the
// gateway answers: summaries counted from its TEST table, dated graphs from
// its fixture. The test's folder (TS_SUBJECT) is shown by code.
class TestGraphs : public TestsAtTheGateway {
 protected:
  TestGraphs() { byCodeColumns_ = {u"TS_SUBJECT"}; }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TestsAtTheGateway::SetUp());
    InstallGraphBuilder();
    requests_->ServeGraphs(gateway_);
  }
  void TearDown() override {
    RemoveGraphBuilder();
    TestsAtTheGateway::TearDown();
  }
  // The names of the last graph definition sent, in order, and its values by name.
  std::vector<std::u16string> SpecNames() {
    CFrec spec{LastSent(u"BuildGraph").Get(u"Spec")};
    spec.ReadRecord();
    std::vector<std::u16string> names;
    for (int i = 0; i < spec.GetCount(); ++i) names.push_back(spec.GetNameAt(i).Str());
    return names;
  }
  std::u16string SpecValue(const char16_t* name) {
    CFrec spec{LastSent(u"BuildGraph").Get(u"Spec")};
    spec.ReadRecord();
    return spec.Get(name).Str();
  }
  // Each row as its name and its counts.
  static std::vector<std::u16string> Table(IDispatch* made) {
    CComPtr<IGraph> graph;
    if (!made || FAILED(made->QueryInterface(IID_IGraph, reinterpret_cast<void**>(&graph)))) return {u"no graph"};
    LONG rows = 0, columns = 0;
    graph->get_RowCount(&rows);
    graph->get_ColCount(&columns);
    std::vector<std::u16string> table;
    std::u16string header;
    for (LONG c = 0; c < columns; ++c) {
      BSTR name = nullptr;
      graph->get_ColName(c, &name);
      header += u" " + std::u16string(name ? name : u"");
      SysFreeString(name);
    }
    table.push_back(header);
    for (LONG r = 0; r < rows; ++r) {
      BSTR name = nullptr;
      graph->get_RowName(r, &name);
      std::u16string line = name ? name : u"";
      SysFreeString(name);
      for (LONG c = 0; c < columns; ++c) {
        LONG count = -1;
        graph->get_Data(c, r, &count);
        line += u" " + qv::text::Utf8ToUtf16(std::to_string(count));
      }
      table.push_back(line);
    }
    return table;
  }
};

TEST_F(TestGraphs, GraphsAreDefinedForTheTestPlanningModuleAndBuiltByTheConnectionsGraphBuilder) {
  CComPtr<ITestFactory2> tests = Tests(-1);
  VARIANT none;
  VariantInit(&none);
  // A summary with or without a column limit is the same graph; the
  // folder, shown by code, is charted by its full path when asked.
  struct Summary {
    LONG columns;
    VARIANT_BOOL fullPath;
    std::vector<std::u16string> names;
  };
  const Summary summaries[] = {
      {0, VARIANT_TRUE,
       {u"ChartGroup", u"TableName", u"GroupByField", u"SelectedProjects", u"ShowFullPathXAxis", u"SumOfField",
        u"XAxisField"}},
      {5, VARIANT_FALSE,
       {u"ChartGroup", u"TableName", u"GroupByField", u"SelectedProjects", u"SumOfField", u"XAxisField"}},
  };
  for (const Summary& c : summaries) {
    CComPtr<IDispatch> graph;
    ASSERT_EQ(tests->BuildSummaryGraph(CBstr(u"TS_SUBJECT"), CBstr(u"TS_TYPE"), CBstr(u""), c.columns, none,
                                       VARIANT_TRUE, c.fullPath, &graph),
              S_OK)
        << qv::text::Utf16ToUtf8(ErrorText());
    EXPECT_EQ(SpecNames(), c.names) << c.columns;
    EXPECT_EQ(SpecValue(u"ChartGroup"), u"0");
    EXPECT_EQ(SpecValue(u"TableName"), u"TEST");
    EXPECT_EQ(SpecValue(u"XAxisField"), u"TS_SUBJECT");
    EXPECT_EQ(SpecValue(u"GroupByField"), u"TS_TYPE");
    // Counted by the server: folder 5 holds two manual tests, 6 a flow.
    EXPECT_EQ(Table(graph.get()), (std::vector<std::u16string>{u" FLOW MANUAL", u"5 0 2", u"6 1 0"}));
  }

  // A progress graph of the project's tests through a filter, from a date:
  // the filter's text and the date's day go with the definition.
  CComPtr<IDispatch> filterObject;
  ASSERT_EQ(tests->get_Filter(&filterObject), S_OK);
  CComPtr<IQvFilter2> filter;
  ASSERT_EQ(filterObject->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filter)), S_OK);
  BSTR filterText = nullptr;
  ASSERT_EQ(filter->get__Text(&filterText), S_OK);
  const std::u16string expectedFilter = filterText ? filterText : u"";
  SysFreeString(filterText);
  VARIANT byFilter;
  VariantInit(&byFilter);
  byFilter.vt = VT_DISPATCH;
  byFilter.pdispVal = filterObject.get();
  VARIANT from;
  VariantInit(&from);
  from.vt = VT_DATE;
  from.date = 46023.0;  // 2026-01-01
  CComPtr<IDispatch> graph;
  ASSERT_EQ(tests->BuildProgressGraph(CBstr(u"TS_TYPE"), CBstr(u""), 1, 1, 0, byFilter, from, VARIANT_FALSE,
                                      VARIANT_FALSE, &graph),
            S_OK)
      << qv::text::Utf16ToUtf8(ErrorText());
  EXPECT_EQ(SpecNames(), (std::vector<std::u16string>{u"ChartGroup", u"TableName", u"FILTER", u"GraphFirstDate",
                                                      u"GroupByField", u"SelectedProjects", u"SumOfField"}));
  EXPECT_EQ(SpecValue(u"ChartGroup"), u"2");
  EXPECT_EQ(SpecValue(u"FILTER"), expectedFilter);
  CFrec day{CBstr(SpecValue(u"GraphFirstDate"))};
  day.ReadRecord();
  EXPECT_EQ(day.Get(u"Year").Str() + u"-" + day.Get(u"Month").Str() + u"-" + day.Get(u"Day").Str(), u"2026-1-1");
  // The server's days 2 and 5, the days before and between carried.
  EXPECT_EQ(Table(graph.get()), (std::vector<std::u16string>{u" Open Closed", u"*0 1 2", u"*1 1 2", u"2 1 2",
                                                             u"*3 3 4", u"*4 3 4", u"5 3 4"}));

  // Refused: a filter that is no object, before anything is built; a
  // field the server does not know, with the server's failure; and no
  // graph at all while the connection has no graph builder.
  const std::size_t sent = Sent(u"BuildGraph").size();
  graph = CComPtr<IDispatch>();
  EXPECT_EQ(tests->BuildMultiProjectTrendGraph(CBstr(u"TS_TYPE"), CBstr(u""), 0, from, from, VARIANT_FALSE,
                                               VARIANT_FALSE, CBstr(u"DEMO.Sample"), &graph),
            E_INVALIDARG);
  EXPECT_FALSE(graph);
  EXPECT_EQ(Sent(u"BuildGraph").size(), sent);
  EXPECT_TRUE(FAILED(tests->BuildSummaryGraph(CBstr(u""), CBstr(u"TS_NO_SUCH"), CBstr(u""), 0, none, VARIANT_FALSE,
                                              VARIANT_FALSE, &graph)));
  EXPECT_FALSE(graph);
  EXPECT_EQ(Sent(u"BuildGraph").size(), sent + 1);
  RemoveGraphBuilder();
  EXPECT_EQ(tests->BuildSummaryGraph(CBstr(u"TS_SUBJECT"), CBstr(u"TS_TYPE"), CBstr(u""), 0, none, VARIANT_FALSE,
                                     VARIANT_FALSE, &graph),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(graph);
}

// The test factory the connection keeps serves the test type as one made
// for it does: a new test takes the name of the table's default subtype,
// which the factory looks up among the type's subtypes.
TEST_F(TestFactory, TheConnectionsTestFactoryNamesANewTestsDefaultSubtype) {
  IObjectTypeTable* const previous = SetObjectTypeTable(&CObjectTypeManager::Instance());
  struct Restore {
    IObjectTypeTable* previous;
    ~Restore() { SetObjectTypeTable(previous); }
  } restore{previous};
  customization_->defaultSubtypes[u"TEST"] = u"ks.manual";
  customization_->subtypes[u"TEST"] = {
      {u"ks.manual", CComPtr<IDispatch>(static_cast<IDispatch*>(new FakeSubtype(u"ks.manual", u"MANUAL")))}};
  CComPtr<IDispatch> kept;
  ASSERT_EQ(connection_->get_TestFactory(&kept), S_OK);
  CComPtr<ITestFactory2> tests;
  ASSERT_EQ(kept->QueryInterface(ITestFactory2::kIid, reinterpret_cast<void**>(&tests)), S_OK);
  const CComPtr<ITestFactory2> made = Tests(-1);
  const std::pair<ITestFactory2*, const char16_t*> factories[] = {{tests.get(), u"Kept"}, {made.get(), u"Made"}};
  for (const auto& [factory, label] : factories) {
    VARIANT name = TextValue(label);
    CComPtr<IDispatch> item;
    const HRESULT added = factory->AddItem(name, &item);
    VariantClear(&name);
    ASSERT_EQ(added, S_OK);
    EXPECT_EQ(LastSent(u"PostTest").Get(u"TYPE").Str(), u"MANUAL");
  }
}

TEST_F(TestFactory, TheRequirementCoverageBuildsItsListOfTestsThroughTheFactory) {
  InstallTestFactoryService();
  std::shared_ptr<ITestFactoryService> service;
  ASSERT_EQ(ProjectServiceMaker()->CreateTestFactory(connectionObject_->Link(), service), S_OK);
  ASSERT_TRUE(service);
  CFrec request;
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(service->FillFieldsRequest(request, none), S_OK);
  EXPECT_NE(request.Get(u"FIELDS").Str().find(u"TS_NAME"), std::u16string::npos);
  CFrec answer;
  for (const LONG id : {3, 1}) {
    answer.AddLong(u"ID", id);
    answer.EndRecord();
  }
  VARIANT list;
  VariantInit(&list);
  ASSERT_EQ(service->BuildList(answer.GetText(), &list), S_OK);
  ASSERT_EQ(list.vt, VT_DISPATCH);
  CComPtr<IList> tests;
  ASSERT_EQ(list.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(&tests)), S_OK);
  VariantClear(&list);
  EXPECT_EQ(IdsOf(tests.get()), (std::vector<LONG>{3, 1}));
}

// A condition on a tree field is converted through the tree's factory,
// which the filter must make without holding its own lock (the lock
// checker aborts the process otherwise); the condition still reads back as
// it was put.
// The project's TS_SUBJECT as a real project describes it: a tree field
// under the subject root, which filters may name.
class TestFactoryWithASubjectTree : public TestFactory {
 protected:
  std::vector<std::vector<CBstr>> FieldRows() const override {
    std::vector<std::vector<CBstr>> rows = TestFactory::FieldRows();
    const auto name = static_cast<std::size_t>(qv::fields::SystemFieldColumnPosition(CBstr(u"SF_COLUMN_NAME")));
    std::erase_if(rows, [name](const std::vector<CBstr>& row) { return row.at(name) == u"TS_SUBJECT"; });
    rows.push_back(Field(u"TS_SUBJECT", u"TEST",
                         {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"},
                          {u"SF_IS_CANFILTER", u"Y"}, {u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"2"}}));
    return rows;
  }
};

TEST_F(TestFactoryWithASubjectTree, AFilterOnTheSubjectTreeMakesTheTreesFactoryOutsideItsLock) {
  CComPtr<ITestFactory2> tests = Tests(-1);
  ASSERT_TRUE(tests);
  CComPtr<IDispatch> made;
  ASSERT_EQ(tests->get_Filter(&made), S_OK);
  CComPtr<IQvFilter> filter;
  ASSERT_EQ(made->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)), S_OK);
  for (const char16_t* condition : {u"5", u"Subject", u"^Subject^"}) {
    SCOPED_TRACE(qv::text::Utf16ToUtf8(condition));
    filter->put_Filter(CBstr(u"TS_SUBJECT"), CBstr(condition));
  }
  ASSERT_EQ(filter->put_Filter(CBstr(u"TS_SUBJECT"), CBstr(u"^Subject^")), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(filter->get_Filter(CBstr(u"TS_SUBJECT"), &text), S_OK);
  EXPECT_EQ(CBstr(text).Str(), u"^Subject^");
  SysFreeString(text);
}

// The same through a filter text read whole, with no condition put before
// it: the text's condition is converted before the filter's lock is taken,
// fails as the same condition put alone fails, and is stored as the text
// gave it once it converts.
TEST_F(TestFactoryWithASubjectTree, AFilterTextOnTheSubjectTreeMakesTheTreesFactoryOutsideItsLock) {
  CComPtr<ITestFactory2> tests = Tests(-1);
  ASSERT_TRUE(tests);
  CComPtr<IDispatch> made;
  ASSERT_EQ(tests->get_Filter(&made), S_OK);
  CComPtr<IQvFilter> filter;
  ASSERT_EQ(made->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)), S_OK);
  const HRESULT byText = filter->put_Text(CBstr(u"[Filter]{ColumnName:TS_SUBJECT, VisualFilter:5}"));
  EXPECT_EQ(byText, filter->put_Filter(CBstr(u"TS_SUBJECT"), CBstr(u"5")));
  ASSERT_EQ(filter->put_Text(CBstr(u"[Filter]{ColumnName:TS_SUBJECT, VisualFilter:\"^Subject^\"}")), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(filter->get_Filter(CBstr(u"TS_SUBJECT"), &text), S_OK);
  EXPECT_EQ(CBstr(text).Str(), u"^Subject^");
  SysFreeString(text);
}

}  // namespace
}  // namespace qv::testing
