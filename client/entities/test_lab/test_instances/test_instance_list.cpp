// The test instances' list: the request of a filter (the test set or the
// folder's view, the step-parameter form, the related data the server
// sends with the instances) and what the answer adds to the project (the
// composite keys of its instances, the values of records sent without
// FIELDS).
#include <map>

#include "client/core/factories/table_names.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/test_instances/test_instance_factory.h"
#include "platform/text/case.h"

namespace {

constexpr std::u16string_view kStepParamsMark = u"[include_step_params]";

bool HasStepParamsMark(std::u16string_view text) {
  return text.size() >= kStepParamsMark.size() &&
         qv::text::EqualsNoCase(text.substr(0, kStepParamsMark.size()), kStepParamsMark);
}

}  // namespace

bool CTSTestFactory::BuildInstanceListRequest(const CBstr& filter, const CBstr& fields, CFrec& request,
                                              std::map<LONG, CBstr>& groupingFields) {
  const EntityTypeInfo* type = FieldType();
  const IObjectTypeTable* types = ObjectTypeTable();
  if (!type && types) type = types->FindByTable(TableName());
  const LONG limit = type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize;
  bool grouped = false;
  if (HasStepParamsMark(filter.View())) {
    // The instances of the ids with their step parameters, all of them.
    request.Add(u"include_step_params", u"");
    request.Add(u"IDS", CBstr(filter.View().substr(kStepParamsMark.size())));
    request.AddLong(u"LIMIT", -1);
    if (!fields.IsEmpty()) request.Add(u"FIELDS", fields);
  } else {
    grouped = BuildListRequest(filter, fields, limit, request, groupingFields);
  }
  LONG testSet = -1;
  CBstr folderPath;
  {
    const ScopedLock guard(this);
    testSet = testSetId_;
    folderPath = folderPath_;
  }
  if (!folderPath.IsEmpty()) {
    request.Add(u"TESTFOLDER_PATH", folderPath);
    request.AddLong(u"IS_FLAT_VIEW", 1);
    request.AddLong(u"TESTSET", -1);
    request.AddLong(u"INCLUDE_ALERTS_INFO", 1);
    request.AddLong(u"INCLUDE_RELATED_DATA", 1);
  } else {
    request.AddLong(u"TESTSET", testSet);
  }
  for (const char16_t* entry :
       {u"HAS_LINKAGE", u"INCLUDE_COVERAGE_INFO", u"INCLUDE_ALERTS_INFO", u"INCLUDE_OLD_TO_NEW_KEY_MAPPING"}) {
    request.Set(entry, u"");
  }
  request.Set(u"INCLUDE_RELATED_DATA", u"");
  return grouped;
}

HRESULT CTSTestFactory::FetchList(FetchListParams& params) {
  CFrec request;
  std::map<LONG, CBstr> levels;
  const bool grouped = BuildInstanceListRequest(params.filter, params.fields, request, levels);
  CBstr answer;
  HRESULT hr = CallServer(&IQvServerApi::GetTSTestValue, request, answer);
  if (FAILED(hr)) return hr;
  CFillFieldsParams fill(params, answer);
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  if (FAILED(hr = ReadListAnswer(fill))) return hr;
  RegisterCompositeKeys(answer);
  return S_OK;
}

void CTSTestFactory::RegisterCompositeKeys(const CBstr& answer) {
  RefPtr<CProjectData> project = Project();
  if (!project) return;
  const LONG testSet = TestSetId();
  CFrec reader(answer);
  CBstr keyText;
  while (reader.ReadRecord() == 1) {
    if (!reader.Exists(u"ID") || IsOtherTable(reader)) continue;
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = StrToLong(reader.Get(u"ID").View());
    if (FAILED(KeyToText(id, keyText))) continue;
    CFrec values(reader.Get(u"FIELDS"));
    const bool hasFields = values.ReadRecord() == 1 && values.GetCount() > 0;
    const CFrec& source = hasFields ? values : reader;
    if (!hasFields) {
      // A record without FIELDS carries the instance's own numbers: they
      // are its values, in the factory's test set.
      CFrec own;
      own.AddLong(TSTEST_TESTSET_ID, testSet);
      for (const char16_t* column : {TSTEST_TEST_ID, TSTEST_TEST_INSTANCE, TSTEST_TEST_CONFIG_ID, TSTEST_SUBTYPE_ID}) {
        if (reader.Exists(column)) own.Add(column, reader.Get(column));
      }
      if (own.GetCount() > 1) project->PutDataCacheEntry(TableName(), keyText, own.WriteText());
    }
    if (!source.Exists(TSTEST_TEST_ID) || !source.Exists(TSTEST_TEST_INSTANCE)) continue;
    const LONG test = StrToLong(source.Get(TSTEST_TEST_ID).View());
    const LONG instance = StrToLong(source.Get(TSTEST_TEST_INSTANCE).View());
    // The folder's view and the connection's factory have no test set of
    // their own: the instance's names it.
    LONG set = testSet;
    if (set == -1 && source.Exists(TSTEST_TESTSET_ID)) set = StrToLong(source.Get(TSTEST_TESTSET_ID).View());
    if (test == -1 || instance == -1 || set == -1) continue;
    project->SetNamedValue(CBstr(set) + CBstr(u"~") + CBstr(test) + CBstr(u"~") + CBstr(instance), keyText);
  }
}
