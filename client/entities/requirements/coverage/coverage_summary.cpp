// The coverage summaries of a requirement's coverage factory: the
// statuses of the covering entities as a table, the first row the names.
#include "client/core/values/variant_helpers.h"
#include "client/core/values/variant_list.h"
#include "client/entities/requirements/coverage/coverage_factories.h"
#include "platform/automation/safearray.h"

namespace {

// A list of the record's names or of its values, each as a text.
HRESULT RecordList(const CFrec& record, bool names, VARIANT& element) {
  VariantInit(&element);
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < record.GetCount(); ++i) {
    VARIANT text;
    VariantInit(&text);
    (names ? record.GetNameAt(i) : record.GetValueAt(i)).CopyToVariant(&text);
    hr = list->Add(text);
    VariantClear(&text);
    if (FAILED(hr)) return hr;
  }
  element.vt = VT_DISPATCH;
  element.pdispVal = static_cast<IDispatch*>(list.Detach());
  return S_OK;
}

// The answer's records as the summary array: the names of the first record,
// then each record's values; an answer without records an empty array.
HRESULT SummaryOf(const CBstr& answer, VARIANT* summary) {
  std::vector<CFrec> records;
  CFrec reader(answer);
  while (reader.ReadRecord() == 1) {
    CFrec copy;
    for (int i = 0; i < reader.GetCount(); ++i) copy.Add(reader.GetNameAt(i), reader.GetValueAt(i));
    records.push_back(std::move(copy));
  }
  const ULONG count = records.empty() ? 0 : static_cast<ULONG>(records.size() + 1);
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, count);
  if (!array) return E_OUTOFMEMORY;
  for (ULONG k = 0; k < count; ++k) {
    VARIANT element;
    HRESULT hr = RecordList(records[k == 0 ? 0 : k - 1], k == 0, element);
    LONG index = static_cast<LONG>(k);
    if (SUCCEEDED(hr)) hr = SafeArrayPutElement(array, &index, &element);
    VariantClear(&element);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  summary->vt = VT_ARRAY | VT_VARIANT;
  summary->parray = array;
  return S_OK;
}

}  // namespace

HRESULT CReqCoverageFactory::GetCoverageEntitiesSummary(BSTR Filter, IList* coverageByCycles, VARIANT* Summary) {
  const CLogRecord trace = WrapperTrace("GetCoverageEntitiesSummary", this);
  if (!Summary) return E_POINTER;
  VariantInit(Summary);
  return FailOnThrow([&]() -> HRESULT {
    CFrec request;
    request.Add(u"Filter", CBstr(Filter ? Filter : u""));
    request.Add(u"CYCLES_IDS", JoinListValues(coverageByCycles));
    CBstr answer;
    const HRESULT hr = CallGeneric(CBstr(u"GetCoverEntitiesSummaryStatus"), request, answer);
    if (FAILED(hr)) return hr;
    return SummaryOf(answer, Summary);
  });
}

HRESULT CReqCoverageFactory::GetCoverageEntitiesSummaryByCoverageFilter(BSTR ReqFilter, VARIANT* Summary) {
  const CLogRecord trace = WrapperTrace("GetCoverageEntitiesSummaryByCoverageFilter", this);
  if (!Summary) return E_POINTER;
  VariantInit(Summary);
  return FailOnThrow([&]() -> HRESULT {
    CFrec request;
    std::map<LONG, CBstr> levels;
    BuildListRequest(CBstr(ReqFilter ? ReqFilter : u""), GetDefaultFieldsText(), FetchRange(), request, levels);
    HRESULT hr = AddListEntries(request);
    if (FAILED(hr)) return hr;
    CBstr answer;
    if (FAILED(hr = CallGeneric(CBstr(u"GetCoverEntitiesSummaryStatusByCoverageFilter"), request, answer))) return hr;
    return SummaryOf(answer, Summary);
  });
}
