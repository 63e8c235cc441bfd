// The requirement factory's traceability matrix and graphs at the
// gateway: the relation settings and their records, the matrix, the
// linked entities (also through the requirement), the export template,
// and the graphs the connection's graph builder builds for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/releases/graphs/graph_builder.h"
#include "client/idl/graphs.h"
#include "client/idl/traceability_matrix.h"
#include "platform/automation/bstr.h"
#include "platform/files/temp_files.h"
#include "platform/text/utf.h"
#include "tests/client/entities/requirements/req_entity/req_search_fixture.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {
namespace {

VARIANT Value(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Helpers that turn the matrix's nested lists into plain strings, so that a test can compare a
// whole answer at once.
class Matrix : public RequirementSearchAtTheGateway {
 protected:
  // Asks the factory for settings joined by AND. The relation name isn't checked at this point: a
  // made-up one still gives an object, and it is the server that refuses it later.
  CComPtr<ITraceabilityMatrixRelationSettings> Settings(const char16_t* relation, LONG existInIds = 1,
                                                        const char16_t* filter = u"") {
    CComPtr<IDispatch> made;
    EXPECT_EQ(reqs_->CreateTraceabilityMatrixRelationSettings(SearchText(relation), SearchText(u"AND"), existInIds,
                                                              SearchText(filter), &made),
              S_OK);
    CComPtr<ITraceabilityMatrixRelationSettings> settings;
    if (made) made->QueryInterface(ITraceabilityMatrixRelationSettings::kIid, reinterpret_cast<void**>(&settings));
    return settings;
  }
  static CComPtr<IList> ListOf(std::initializer_list<IUnknown*> items) {
    CComPtr<IList> list;
    CVariantList::CreateList(&list);
    for (IUnknown* item : items) {
      VARIANT v;
      VariantInit(&v);
      v.vt = VT_DISPATCH;
      // QueryInterface adds a reference that the VARIANT then owns, and the VariantClear below
      // gives it back. The caller's own pointers are only borrowed.
      item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&v.pdispVal));
      list->Add(v);
      VariantClear(&v);
    }
    return list;
  }
  // Gives an empty pointer when the index fails, the item is no object or it lacks the interface.
  // The list counts from 1.
  template <class Face>
  static CComPtr<Face> ItemAs(IList* list, LONG index) {
    VARIANT item;
    VariantInit(&item);
    CComPtr<Face> face;
    if (SUCCEEDED(list->get_Item(index, &item)) && item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(Face::kIid, reinterpret_cast<void**>(&face));
    }
    // Clearing the item is fine at this point because the face holds a reference of its own.
    VariantClear(&item);
    return face;
  }
  // "relation=value" of each result of each row, "id:" first.
  static std::vector<std::u16string> RowsText(IList* rows) {
    std::vector<std::u16string> out;
    LONG count = 0;
    rows->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<ITraceabilityMatrixRow> row = ItemAs<ITraceabilityMatrixRow>(rows, i);
      LONG id = 0;
      row->get_EntityID(&id);
      // A row reads like "2: REQ_TRACED_TO=2 REQ_TRACED_FROM=1"; a row without results is just
      // "3:".
      std::u16string text = CBstr(id).Str() + u":";
      CComPtr<IList> results;
      row->get_Results(&results);
      LONG n = 0;
      results->get_Count(&n);
      for (LONG j = 1; j <= n; ++j) {
        CComPtr<ITraceabilityMatrixRelationResult> result = ItemAs<ITraceabilityMatrixRelationResult>(results.get(), j);
        BSTR name = nullptr;
        LONG value = 0;
        result->get_RelationName(&name);
        result->get_Value(&value);
        text += u" " + TakeSearchText(name) + u"=" + CBstr(value).Str();
      }
      out.push_back(text);
    }
    return out;
  }
};

// Sets properties of several kinds on one relation, sends it, and then unpacks the request level
// by level to see what was written.
TEST_F(Matrix, RelationSettingsWriteTheirRecordWithTheAdditionalDataInNameOrder) {
  CComPtr<ITraceabilityMatrixRelationSettings> settings = Settings(u"REQ_TRACED_TO", 1, u"4");
  ASSERT_TRUE(settings);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = qv::AllocBstr(u"x");
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = VARIANT_TRUE;
  VARIANT real;
  VariantInit(&real);
  real.vt = VT_R8;
  // A real number is accepted with S_OK but isn't written: Ratio is missing from the three entries
  // found below.
  real.dblVal = 2.5;
  // Handed by reference: stored as the value it refers to.
  VARIANT depth = Value(2);
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_I4;
  // The variant points into depth, so a later change to depth would show if the settings kept the
  // pointer.
  byRef.plVal = &depth.lVal;
  ASSERT_EQ(settings->SetAdditionalDataPropertyByName(SearchText(u"Mode"), text), S_OK);
  ASSERT_EQ(settings->SetAdditionalDataPropertyByName(SearchText(u"Direct"), flag), S_OK);
  ASSERT_EQ(settings->SetAdditionalDataPropertyByName(SearchText(u"Ratio"), real), S_OK);
  ASSERT_EQ(settings->SetAdditionalDataPropertyByName(SearchText(u"Depth"), byRef), S_OK);
  // Changed after the call on purpose. The record must still say Depth=2 and not 9, which proves
  // that the value was taken when it was set.
  depth.lVal = 9;
  EXPECT_EQ(settings->SetAdditionalDataPropertyByName(SearchText(u""), text), E_INVALIDARG);
  VariantClear(&text);

  CComPtr<IList> rows;
  ASSERT_EQ(reqs_->GetAllLinkedEntities(SearchText(u"2,4"), ListOf({settings.get()}).get(), &rows), S_OK);
  // The last request of that name is the one just made. Its record has to be read before its
  // entries can be asked for, and the same holds for each record nested in it.
  CFrec asked{CBstr(Sent(u"GetAllRequirementsLinkedEntities").back())};
  asked.ReadRecord();
  // The text "2,4" is sent as one record for each id, not as a single list.
  CFrec ids{asked.Get(u"CORE_REQUIREMENTS_IDS")};
  std::vector<std::u16string> sentIds;
  while (ids.ReadRecord() == 1) sentIds.push_back(ids.Get(u"ID").Str());
  EXPECT_EQ(sentIds, (std::vector<std::u16string>{u"2", u"4"}));
  CFrec relation{asked.Get(u"RELATIONS")};
  ASSERT_EQ(relation.ReadRecord(), 1);
  EXPECT_EQ(relation.Get(u"RELATION_NAME").Str(), u"REQ_TRACED_TO");
  EXPECT_EQ(relation.Get(u"LOGICAL_CONDITION").Str(), u"AND");
  // The 1 given for existInIds is written as Y.
  EXPECT_EQ(relation.Get(u"EXISTS_IN_IDS").Str(), u"Y");
  CFrec filter{relation.Get(u"FILTER")};
  ASSERT_EQ(filter.ReadRecord(), 1);
  EXPECT_EQ(filter.GetCount(), 1);
  EXPECT_EQ(filter.Get(u"IDS").Str(), u"4");
  CFrec additional{relation.Get(u"ADDITIONAL_DATA")};
  ASSERT_EQ(additional.ReadRecord(), 1);
  // Four properties were set in the order Mode, Direct, Ratio, Depth. Three come out, sorted by
  // name, with the boolean written as Y.
  ASSERT_EQ(additional.GetCount(), 3);
  EXPECT_EQ(additional.GetNameAt(0).Str() + u"=" + additional.GetValueAt(0).Str(), u"Depth=2");
  EXPECT_EQ(additional.GetNameAt(1).Str() + u"=" + additional.GetValueAt(1).Str(), u"Direct=Y");
  EXPECT_EQ(additional.GetNameAt(2).Str() + u"=" + additional.GetValueAt(2).Str(), u"Mode=x");
  // One settings object makes one relation record, so there must be no second.
  EXPECT_EQ(relation.ReadRecord(), 0);
}

// The expected numbers follow from the links the store holds among these requirements: 2 to 3, 2
// to 4 and 4 to 2.
TEST_F(Matrix, TheMatrixGivesRowsStatisticsAndTheCoreRequirements) {
  CComPtr<ITraceabilityMatrixRelationSettings> to = Settings(u"REQ_TRACED_TO");
  CComPtr<ITraceabilityMatrixRelationSettings> from = Settings(u"REQ_TRACED_FROM");
  CComPtr<IList> statistics, rows, entities;
  ASSERT_EQ(reqs_->CalculateTraceabilityMatrix(SearchText(u"2,3,4"), ListOf({to.get(), from.get()}).get(), &statistics,
                                               &rows, &entities),
            S_OK);
  // Each value counts the linked entities of one row. Requirement 2 traces to 3 and 4, which gives
  // 2, and is traced from 4, which gives 1. Results keep the order in which the relations were
  // passed.
  EXPECT_EQ(RowsText(rows.get()), (std::vector<std::u16string>{u"2: REQ_TRACED_TO=2 REQ_TRACED_FROM=1",
                                                               u"3: REQ_TRACED_TO=0 REQ_TRACED_FROM=1",
                                                               u"4: REQ_TRACED_TO=1 REQ_TRACED_FROM=1"}));
  std::vector<std::u16string> stats;
  LONG count = 0;
  statistics->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ITraceabilityMatrixStatistic> statistic = ItemAs<ITraceabilityMatrixStatistic>(statistics.get(), i);
    BSTR name = nullptr;
    LONG value = 0;
    statistic->get_RelationName(&name);
    statistic->get_Value(&value);
    stats.push_back(TakeSearchText(name) + u"=" + CBstr(value).Str());
  }
  // A statistic counts the requirements that have a link, not the links. Tracing to is 2, since
  // only rows 2 and 4 have a value above zero, although the values add up to 3.
  EXPECT_EQ(stats, (std::vector<std::u16string>{u"REQ_TRACED_TO=2", u"REQ_TRACED_FROM=3"}));
  EXPECT_EQ(Ids(entities.get()), (std::vector<LONG>{2, 3, 4}));
  // A result object is filled from its record by the client alone: no
  // script can hand it one.
  CComPtr<IDispatch> row = ItemAs<IDispatch>(rows.get(), 1);
  ASSERT_TRUE(row);
  // GetIDsOfNames takes names that aren't const, hence the cast.
  LPOLESTR initialize = const_cast<LPOLESTR>(u"Initialize");
  DISPID id = 0;
  EXPECT_EQ(row->GetIDsOfNames(IID_NULL, &initialize, 1, 0, &id), DISP_E_UNKNOWNNAME);
  CFrec asked{CBstr(Sent(u"CalculateTraceabilityMatrix").back())};
  asked.ReadRecord();
  CFrec core{asked.Get(u"CORE_REQUIREMENTS_FILTER")};
  core.ReadRecord();
  EXPECT_EQ(core.Get(u"IDS").Str(), u"2,3,4");

  // No relations: an empty RELATIONS entry, rows without results and an
  // empty statistics list, not a null one.
  statistics = rows = entities = CComPtr<IList>();
  // A null relation list is allowed. The three out lists were emptied just before, so what is
  // checked next can only come from this call.
  ASSERT_EQ(reqs_->CalculateTraceabilityMatrix(SearchText(u"3"), nullptr, &statistics, &rows, &entities), S_OK);
  CFrec bare{CBstr(Sent(u"CalculateTraceabilityMatrix").back())};
  bare.ReadRecord();
  // Exists is asked as well because an empty text alone wouldn't show that the entry was sent.
  EXPECT_TRUE(bare.Exists(u"RELATIONS"));
  EXPECT_EQ(bare.Get(u"RELATIONS").Str(), u"");
  ASSERT_TRUE(statistics);
  statistics->get_Count(&count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(RowsText(rows.get()), std::vector<std::u16string>{u"3:"});
}

// The out pointers start empty and aren't reset between the calls, so the checks after the last
// matrix call cover every refusal before it.
TEST_F(Matrix, MatrixFailuresLeaveTheOutListsEmpty) {
  CComPtr<IList> statistics, rows, entities;
  // Comparing the number of requests before and after shows whether a refused call reached the
  // server.
  const std::size_t before = Sent(u"CalculateTraceabilityMatrix").size();
  // An item that is no settings object is refused before anything is sent.
  CComPtr<IList> notSettings;
  CVariantList::CreateList(&notSettings);
  VARIANT number = Value(3);
  // A plain number stands in the list where an object is expected, so there is nothing to ask for
  // the settings interface.
  notSettings->Add(number);
  EXPECT_EQ(reqs_->CalculateTraceabilityMatrix(SearchText(u"2"), notSettings.get(), &statistics, &rows, &entities),
            E_NOINTERFACE);
  EXPECT_EQ(Sent(u"CalculateTraceabilityMatrix").size(), before);
  // A missing out pointer is an error of its own, even when the other two are given.
  EXPECT_EQ(reqs_->CalculateTraceabilityMatrix(SearchText(u"2"), nullptr, nullptr, &rows, &entities), E_POINTER);
  // The server refuses a relation it does not know.
  EXPECT_EQ(reqs_->CalculateTraceabilityMatrix(SearchText(u"2"), ListOf({Settings(u"NOPE").get()}).get(), &statistics,
                                               &rows, &entities),
            static_cast<HRESULT>(gateway::kBadRequestError));
  EXPECT_FALSE(statistics);
  EXPECT_FALSE(rows);
  EXPECT_FALSE(entities);
  CComPtr<IList> linked;
  EXPECT_EQ(reqs_->GetAllLinkedEntities(SearchText(u"2"), notSettings.get(), &linked), E_NOINTERFACE);
  EXPECT_FALSE(linked);
}

// Follows the same links three ways: from the factory for one source, from the requirement itself,
// and from the factory for several sources and relations at once.
TEST_F(Matrix, LinkedEntitiesAreTheLinkedTablesItemsAlsoThroughTheRequirement) {
  CComPtr<ITraceabilityMatrixRelationSettings> to = Settings(u"REQ_TRACED_TO");
  BSTR table = nullptr;
  CComPtr<IList> linked;
  ASSERT_EQ(reqs_->GetLinkedEntities(to.get(), 2, &table, &linked), S_OK);
  EXPECT_EQ(TakeSearchText(table), u"REQ");
  // The links 2 to 3 and 2 to 4 come back as items of the table named in the other out value.
  EXPECT_EQ(Ids(linked.get()), (std::vector<LONG>{3, 4}));
  CFrec asked{CBstr(Sent(u"GetRequirementLinkedEntities").back())};
  asked.ReadRecord();
  EXPECT_EQ(asked.Get(u"SOURCE_ID").Str(), u"2");
  EXPECT_EQ(asked.Get(u"RELATION_NAME").Str(), u"REQ_TRACED_TO");
  // The additional data is sent even when none was set. The condition and the exists flag are left
  // out of this request, although the settings object carries both.
  EXPECT_TRUE(asked.Exists(u"ADDITIONAL_DATA"));
  EXPECT_FALSE(asked.Exists(u"EXISTS_IN_IDS"));
  EXPECT_FALSE(asked.Exists(u"LOGICAL_CONDITION"));

  // The requirement asks its factory with its own id; a filter narrows.
  CComPtr<IReq3> requirement;
  ASSERT_EQ(Item(2)->QueryInterface(IReq3::kIid, reinterpret_cast<void**>(&requirement)), S_OK);
  linked = CComPtr<IList>();
  // The source id isn't passed here. The filter "4" reduces the two linked requirements 3 and 4 to
  // one.
  ASSERT_EQ(requirement->GetLinkedEntities(Settings(u"REQ_TRACED_TO", 1, u"4").get(), &table, &linked), S_OK);
  EXPECT_EQ(TakeSearchText(table), u"REQ");
  EXPECT_EQ(Ids(linked.get()), std::vector<LONG>{4});
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(requirement->get_HasReqTraceability(0, &has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);

  CComPtr<IList> rows;
  ASSERT_EQ(reqs_->GetAllLinkedEntities(SearchText(u"2,3"), ListOf({to.get(), Settings(u"REQ_TRACED_FROM").get()}).get(),
                                        &rows),
            S_OK);
  std::vector<std::u16string> seen;
  LONG count = 0;
  rows->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<ITraceabilityMatrixLinkedEntitiesRow> row = ItemAs<ITraceabilityMatrixLinkedEntitiesRow>(rows.get(), i);
    LONG id = 0;
    row->get_EntityID(&id);
    CComPtr<IList> results;
    row->get_Results(&results);
    LONG n = 0;
    results->get_Count(&n);
    for (LONG j = 1; j <= n; ++j) {
      CComPtr<ITraceabilityMatrixLinkedEntitiesResult> result =
          ItemAs<ITraceabilityMatrixLinkedEntitiesResult>(results.get(), j);
      BSTR name = nullptr, tableName = nullptr;
      result->get_RelationName(&name);
      result->get_TableName(&tableName);
      CComPtr<IList> ids;
      result->get_LinkedEntities(&ids);
      // One line per requirement and relation, for example "2 REQ_TRACED_TO REQ: 3 4".
      std::u16string text = CBstr(id).Str() + u" " + TakeSearchText(name) + u" " + TakeSearchText(tableName) + u":";
      for (const std::u16string& linkedId : Texts(ids.get())) text += u" " + linkedId;
      seen.push_back(text);
    }
  }
  // Requirement 3 traces to nothing, yet its result is still present and names its table, followed
  // by no ids.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"2 REQ_TRACED_TO REQ: 3 4", u"2 REQ_TRACED_FROM REQ: 4",
                                               u"3 REQ_TRACED_TO REQ:", u"3 REQ_TRACED_FROM REQ: 2"}));
}

// The folders of downloaded templates under the temporary folder.
int TemplateFolders() {
  int found = 0;
  std::error_code ignored;
  // With the error code given, a temporary folder that can't be opened makes an empty range
  // instead of throwing, and the count is then 0.
  for (const auto& entry : std::filesystem::directory_iterator(qv::sys::TempFolder(), ignored)) {
    if (entry.path().filename().string().starts_with("QvZt.")) ++found;
  }
  return found;
}

TEST_F(Matrix, TheTemplateIsDownloadedIntoAFolderOnlyTheUserEnters) {
  // Other folders with this prefix may already be there, so the test compares counts and doesn't
  // expect zero.
  const int before = TemplateFolders();
  BSTR path = nullptr;
  ASSERT_EQ(reqs_->DownloadExportTraceabilityMatrixTemplateFile(&path), S_OK);
  const std::string file = qv::text::Utf16ToUtf8(TakeSearchText(path));
  // Opened as binary so that the bytes are compared exactly as they were served.
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), std::string(gateway::kTraceabilityTemplate));
  struct stat folder {};
  ASSERT_EQ(::stat(std::filesystem::path(file).parent_path().c_str(), &folder), 0);
  // The mask drops the file type bits. What remains must be 0700: full access for the owner and
  // none for group or others.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // The folder outlives the call, so the test removes it; the count then returns to its starting
  // value, which shows that one download makes no further folder.
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
  EXPECT_EQ(TemplateFolders(), before);

  // From here on the server answers with an error. Going through int first makes the code
  // negative, as an HRESULT is, before it is widened to long long.
  gateway_.Serve(u"DownloadTraceabilityMatrixExportTemplate",
                 gateway::Answer::Error(static_cast<long long>(static_cast<int>(0x80040000u + 1500)), u"No template"));
  path = nullptr;
  EXPECT_EQ(reqs_->DownloadExportTraceabilityMatrixTemplateFile(&path), static_cast<HRESULT>(0x80040000u + 1500));
  EXPECT_EQ(path, nullptr);
  // A failed download must not leave a folder behind, just as it leaves the path null.
  EXPECT_EQ(TemplateFolders(), before);
}

// The requirements' graphs through the connection's graph builder, which
// the gateway answers: summaries counted from its REQ table, dated graphs
// from its fixture. The priority is shown by code.
TEST_F(Matrix, GraphsAreBuiltByTheGraphBuilderWithTheRequirementModule) {
  // The builder stays installed for the graph cases and is removed near the end, where the test
  // needs it to be missing.
  InstallGraphBuilder();
  requests_->ServeGraphs(gateway_);
  CComPtr<IDispatch> filterObject;
  ASSERT_EQ(reqs_->get_Filter(&filterObject), S_OK);
  CComPtr<IQvFilter2> filterFace;
  ASSERT_EQ(filterObject->QueryInterface(IQvFilter2::kIid, reinterpret_cast<void**>(&filterFace)), S_OK);
  BSTR filterText = nullptr;
  ASSERT_EQ(filterFace->get__Text(&filterText), S_OK);
  // A null BSTR counts as an empty string, so it is mapped to one before the text is copied.
  const std::u16string expectedFilter = filterText ? filterText : u"";
  SysFreeString(filterText);
  VARIANT filter;
  VariantInit(&filter);
  filter.vt = VT_DISPATCH;
  // The pointer is borrowed without an AddRef. The variant must therefore not be cleared, and
  // filterObject has to outlive it.
  filter.pdispVal = filterObject.get();
  // A start date as a script gives it, in text.
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_BSTR;
  date.bstrVal = qv::AllocBstr(u"2026-01-01");
  // The graph definition sent last, as name=value in order (the start date as its day).
  const auto specSent = [&] {
    const std::vector<std::u16string> sent = Sent(u"BuildGraph");
    // With nothing sent yet this reads an empty record, since back() on an empty vector would be
    // undefined.
    CFrec request{CBstr(sent.empty() ? std::u16string() : sent.back())};
    request.ReadRecord();
    CFrec spec{request.Get(u"Spec")};
    spec.ReadRecord();
    std::vector<std::u16string> items;
    // Entries of a record count from 0, unlike the items of a list, which count from 1.
    for (int i = 0; i < spec.GetCount(); ++i) {
      const std::u16string name = spec.GetNameAt(i).Str();
      std::u16string value = spec.GetValueAt(i).Str();
      // The date is a record of its own. Its parts carry no leading zeros, so the text 2026-01-01
      // reads back as 2026-1-1.
      if (name == u"GraphFirstDate") {
        CFrec day{CBstr(value)};
        day.ReadRecord();
        value = day.Get(u"Year").Str() + u"-" + day.Get(u"Month").Str() + u"-" + day.Get(u"Day").Str();
      }
      // The filter is compared here and replaced by a short marker, which lets the expected lists
      // below stay constant.
      if (name == u"FILTER") {
        EXPECT_EQ(value, expectedFilter);
        value = u"(filter)";
      }
      items.push_back(name + u"=" + value);
    }
    return items;
  };
  // Each case holds a call, the definition it should send and the row count; a count of -1 asks
  // only for at least one row.
  struct Case {
    const char* name;
    std::function<HRESULT(IDispatch**)> build;
    std::vector<std::u16string> spec;
    LONG rows;
  };
  const Case cases[] = {
      {"summary, full paths of the field shown by code",
       [&](IDispatch** g) {
         // Of the two flags the first is false and gives ShowNullParents=N, the second true and
         // gives ShowFullPathXAxis=Y. A summary has an x-axis field and no first date, while the
         // other two kinds have it the other way round.
         return reqs_->BuildSummaryGraph(SearchText(u"RQ_REQ_PRIORITY"), SearchText(u"RQ_REQ_STATUS"), SearchText(u""), 0, filter,
                                         VARIANT_FALSE, VARIANT_TRUE, g);
       },
       {u"ChartGroup=0", u"TableName=REQ", u"FILTER=(filter)", u"GroupByField=RQ_REQ_STATUS", u"SelectedProjects=",
        u"ShowFullPathXAxis=Y", u"ShowNullParents=N", u"SumOfField=", u"XAxisField=RQ_REQ_PRIORITY"},
       -1},
      {"progress across projects, parents not covered",
       [&](IDispatch** g) {
         // Only the last of the three flags is set, and ShowNullParents comes out as Y. The
         // project list is passed on unchanged.
         return reqs_->BuildMultiProjectProgressGraph(SearchText(u"RQ_REQ_STATUS"), SearchText(u""), 0, 0, 0, filter, date,
                                                      VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE, SearchText(u"P1;P2"), g);
       },
       {u"ChartGroup=2", u"TableName=REQ", u"FILTER=(filter)", u"GraphFirstDate=2026-1-1", u"GroupByField=RQ_REQ_STATUS",
        u"SelectedProjects=P1;P2", u"ShowNullParents=Y", u"SumOfField="},
       6},
      {"trend",
       [&](IDispatch** g) {
         // Takes no project list, so SelectedProjects is sent empty instead of being left out.
         return reqs_->BuildTrendGraph(SearchText(u"RQ_REQ_STATUS"), SearchText(u""), 0, filter, date, VARIANT_FALSE,
                                       VARIANT_FALSE, g);
       },
       {u"ChartGroup=3", u"TableName=REQ", u"FILTER=(filter)", u"GraphFirstDate=2026-1-1", u"GroupByField=RQ_REQ_STATUS",
        u"SelectedProjects=", u"ShowNullParents=N", u"SumOfField="},
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IDispatch> graph;
    // The text after the assertion is evaluated only if it fails, so the thread's error
    // description isn't taken on success.
    ASSERT_EQ(c.build(&graph), S_OK) << qv::text::Utf16ToUtf8(TakeThreadErrorDescription());
    CComPtr<IGraph> read;
    // The null check comes first and keeps QueryInterface from being called on a missing graph.
    ASSERT_TRUE(graph && SUCCEEDED(graph->QueryInterface(IID_IGraph, reinterpret_cast<void**>(&read))));
    EXPECT_EQ(specSent(), c.spec);
    LONG rows = 0;
    EXPECT_EQ(read->get_RowCount(&rows), S_OK);
    // A summary: one row per priority the store's requirements have.
    if (c.rows >= 0) EXPECT_EQ(rows, c.rows);
    else EXPECT_GE(rows, 1);
  }
  // Taken after the cases, so that the refusal below can be shown to send nothing more.
  const std::size_t sent = Sent(u"BuildGraph").size();
  VARIANT none;
  VariantInit(&none);
  CComPtr<IDispatch> graph;
  // An empty group-by field with an empty filter variant is refused by the client itself: no graph
  // comes back and no request goes out.
  EXPECT_EQ(reqs_->BuildSummaryGraph(SearchText(u"RQ_REQ_STATUS"), SearchText(u""), SearchText(u""), 0, none, VARIANT_FALSE,
                                     VARIANT_FALSE, &graph),
            E_INVALIDARG);
  EXPECT_FALSE(graph);
  EXPECT_EQ(Sent(u"BuildGraph").size(), sent);
  // A marker address that is only compared, never dereferenced. BuildPerfGraph reports S_OK
  // without writing its out pointer, so a caller can't take success to mean that there is a graph.
  IDispatch* untouched = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(reqs_->BuildPerfGraph(SearchText(u""), SearchText(u""), 0, filter, date, VARIANT_FALSE, VARIANT_FALSE, &untouched),
            S_OK);
  EXPECT_EQ(untouched, reinterpret_cast<IDispatch*>(0x1));
  // With the builder gone, the same kind of call that worked above fails because the class isn't
  // registered.
  RemoveGraphBuilder();
  EXPECT_EQ(reqs_->BuildTrendGraph(SearchText(u"RQ_REQ_STATUS"), SearchText(u""), 0, filter, date, VARIANT_FALSE,
                                   VARIANT_FALSE, &graph),
            REGDB_E_CLASSNOTREG);
  // The date owns its string and is cleared here; the filter variant isn't, since it holds a
  // borrowed pointer.
  VariantClear(&date);
}

}  // namespace
}  // namespace qv::testing
