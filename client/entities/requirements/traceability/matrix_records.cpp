/*
 * Turns relation settings and ids into the record texts of the server requests, and walks the
 * answers back into result objects, id vectors and a table name. The parts of an answer that hold
 * lists are taken out with GetRecord into a second CFrec, which is then read record by record.
 * Each such loop runs while ReadRecord gives 1; a negative result becomes E_INVALIDARG, and any
 * other ends the list normally.
 */
#include "client/entities/requirements/traceability/matrix_records.h"

#include "client/core/records/frec.h"
#include "client/entities/requirements/traceability/matrix_results.h"
#include "client/idl/traceability_matrix.h"
#include "platform/com/com_ptr.h"

namespace {

// The text of a getter into a CBstr; the BSTR is freed.
template <class Getter>
HRESULT TextOf(Getter getter, CBstr& text) {
  // Null from the start, so the free below does nothing when a getter fails without writing.
  BSTR value = nullptr;
  const HRESULT hr = getter(&value);
  text = CBstr(value);
  SysFreeString(value);
  return hr;
}

HRESULT OneSettingsRecord(ITraceabilityMatrixRelationSettings* settings, CFrec& records) {
  CBstr name, condition, filter, additional;
  LONG existInIds = 0;
  HRESULT hr = TextOf([&](BSTR* v) { return settings->get_RelationName(v); }, name);
  if (SUCCEEDED(hr)) hr = TextOf([&](BSTR* v) { return settings->get_LogicalCondition(v); }, condition);
  if (SUCCEEDED(hr)) hr = settings->get_ExistInIds(&existInIds);
  if (SUCCEEDED(hr)) hr = TextOf([&](BSTR* v) { return settings->get_Filter(v); }, filter);
  if (SUCCEEDED(hr)) hr = TextOf([&](BSTR* v) { return settings->get_AdditionalDataAsFrec(v); }, additional);
  // Every read comes before the first Add, so a failing settings object leaves no half-filled
  // record behind.
  if (FAILED(hr)) return hr;
  records.Add(u"RELATION_NAME", name);
  records.Add(u"LOGICAL_CONDITION", condition);
  records.Add(u"EXISTS_IN_IDS", existInIds != 0 ? u"Y" : u"N");
  records.Add(u"ADDITIONAL_DATA", additional);
  // A filter of 1,2 goes in as the text of a record of its own, whose IDS is 1,2.
  records.Add(u"FILTER", IdFilterRecord(filter));
  records.EndRecord();
  return S_OK;
}

}  // namespace

CBstr IdFilterRecord(const CBstr& filter) {
  CFrec record;
  record.Add(u"IDS", filter);
  return record.WriteText();
}

HRESULT RelationSettingsRecords(IList* settings, CBstr& text) {
  text = CBstr();
  if (!settings) return S_OK;
  LONG count = 0;
  HRESULT hr = settings->get_Count(&count);
  if (FAILED(hr)) return hr;
  CFrec records;
  // Items are counted from 1: a count of 3 reads 1, 2 and 3.
  for (LONG index = 1; index <= count; ++index) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = settings->get_Item(index, &item))) return hr;
    CComPtr<ITraceabilityMatrixRelationSettings> one;
    if ((item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) && item.punkVal) {
      hr = item.punkVal->QueryInterface(ITraceabilityMatrixRelationSettings::kIid, reinterpret_cast<void**>(&one));
    }
    // The query took its own reference, so the item can be released before the settings are read.
    VariantClear(&item);
    if (!one) return E_NOINTERFACE;
    if (FAILED(hr = OneSettingsRecord(one.get(), records))) return hr;
  }
  // Set only once every item is in; any earlier return leaves the text empty.
  text = records.GetText();
  return S_OK;
}

CBstr CoreIdsRecords(const CBstr& reqIds) {
  std::vector<CBstr> pieces;
  reqIds.SplitByChar(u',', pieces);
  CFrec records;
  // The ids 12,15 become two records, ID 12 and then ID 15.
  for (const CBstr& piece : pieces) {
    records.Add(u"ID", piece);
    records.EndRecord();
  }
  return records.GetText();
}

HRESULT ReadMatrixAnswer(const CBstr& answer, IList* rows, IList* statistics, std::vector<LONG>& ids) {
  CFrec record(answer);
  if (record.ReadRecord() < 0) return E_INVALIDARG;
  CFrec matrix;
  record.GetRecord(u"MATRIX_RESULTS", matrix);
  int read = 0;
  while ((read = matrix.ReadRecord()) == 1) {
    CTraceabilityMatrixRow* row = nullptr;
    const HRESULT hr = AddResultObject(rows, matrix, &row);
    if (FAILED(hr)) return hr;
    // The row comes without a reference for this caller: it is used at once and not released.
    ids.push_back(row->EntityId());
  }
  if (read < 0) return E_INVALIDARG;
  CFrec stats;
  record.GetRecord(u"STATISTICS", stats);
  while ((read = stats.ReadRecord()) == 1) {
    const HRESULT hr = AddResultObject<CTraceabilityMatrixStatistic>(statistics, stats);
    if (FAILED(hr)) return hr;
  }
  return read < 0 ? E_INVALIDARG : S_OK;
}

HRESULT ReadAllLinkedEntitiesAnswer(const CBstr& answer, IList* rows) {
  CFrec records(answer);
  int read = 0;
  while ((read = records.ReadRecord()) == 1) {
    const HRESULT hr = AddResultObject<CTraceabilityMatrixLinkedEntitiesRow>(rows, records);
    if (FAILED(hr)) return hr;
  }
  return read < 0 ? E_INVALIDARG : S_OK;
}

HRESULT ReadLinkedEntitiesAnswer(const CBstr& answer, CBstr& tableName, std::vector<LONG>& ids) {
  tableName = CBstr();
  CFrec record(answer);
  if (record.ReadRecord() < 0) return E_INVALIDARG;
  // Already handed over when a bad TARGET_IDS record fails the call afterwards.
  tableName = record.Get(u"TABLE_NAME");
  CFrec targets;
  record.GetRecord(u"TARGET_IDS", targets);
  int read = 0;
  while ((read = targets.ReadRecord()) == 1) ids.push_back(targets.GetLong(u"ID"));
  return read < 0 ? E_INVALIDARG : S_OK;
}
