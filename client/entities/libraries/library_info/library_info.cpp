/*
 * Builds read-only library descriptions, either from separate arguments or from a used-by record.
 * Both routes gather a Values first and end in the Create that takes one, which copies it into a
 * new object before any interface leaves. The getters then only copy out of values_, through two
 * helpers that refuse a null out pointer.
 */
#include "client/entities/libraries/library_info/library_info.h"

#include "client/core/records/frec.h"
#include "client/entities/libraries/library_info/answer_record.h"
#include "platform/com/com_ptr.h"

namespace {

HRESULT CopyText(const CBstr& text, BSTR* out) { return out ? TextOut(text, out) : E_POINTER; }

HRESULT CopyNumber(LONG number, LONG* out) {
  if (!out) return E_POINTER;
  *out = number;
  return S_OK;
}

}  // namespace

HRESULT CLibraryInfo::Create(const Values& values, ILibraryInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  CComObject<CLibraryInfo>* made = nullptr;
  const HRESULT hr = CComObject<CLibraryInfo>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // held keeps a reference until return and QueryInterface adds the caller's own, so a failed
  // query destroys the object along with held and leaks nothing.
  CComPtr<CComObject<CLibraryInfo>> held(made);
  held->values_ = values;
  return held->QueryInterface(IID_ILibraryInfo, reinterpret_cast<void**>(info));
}

HRESULT CLibraryInfo::Create(const CBstr& domain, const CBstr& project, const CBstr& libraryName, LONG libraryId,
                             const CBstr& baselineName, LONG baselineId, ILibraryInfo** info) {
  // lastSyncDate, importDate and importingUser are not set here and keep their default CBstr.
  Values values;
  values.domain = domain;
  values.project = project;
  values.libraryName = libraryName;
  values.libraryId = libraryId;
  values.baselineName = baselineName;
  values.baselineId = baselineId;
  return Create(values, info);
}

HRESULT CLibraryInfo::CreateFromUsedBy(const VARIANT& record, ILibraryInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  // The record is only borrowed through its address for this call. A VT_I4 variant, for example,
  // lacks VT_BYREF, so the result is null and the call ends with E_INVALIDARG. Only that flag and
  // a non-null address are tested, so the caller must pass a real CFrec.
  const CFrec* answer = AnswerRecordOf(record);
  if (!answer) return E_INVALIDARG;
  Values values;
  values.domain = answer->Get(u"USED_BY_DOMAIN_NAME");
  values.project = answer->Get(u"USED_BY_PROJECT_NAME");
  values.libraryName = answer->Get(u"USED_BY_LIB_NAME");
  values.lastSyncDate = answer->Get(u"USED_BY_LAST_SYNC_DATE");
  values.importDate = answer->Get(u"USED_BY_IMPORT_DATE");
  values.importingUser = answer->Get(u"USED_BY_IMPORTING_USER");
  values.libraryId = answer->GetLong(u"USED_BY_LIB_ID");
  values.baselineName = answer->Get(u"CREATED_FROM_BASELINE_NAME");
  values.baselineId = answer->GetLong(u"CREATED_FROM_BASELINE_ID");
  return Create(values, info);
}

HRESULT CLibraryInfo::get_Domain(BSTR* pVal) { return CopyText(values_.domain, pVal); }
HRESULT CLibraryInfo::get_Project(BSTR* pVal) { return CopyText(values_.project, pVal); }
HRESULT CLibraryInfo::get_LibraryID(LONG* pVal) { return CopyNumber(values_.libraryId, pVal); }
HRESULT CLibraryInfo::get_LibraryName(BSTR* pVal) { return CopyText(values_.libraryName, pVal); }
HRESULT CLibraryInfo::get_LastSyncDate(BSTR* pVal) { return CopyText(values_.lastSyncDate, pVal); }
HRESULT CLibraryInfo::get_ImportDate(BSTR* pVal) { return CopyText(values_.importDate, pVal); }
HRESULT CLibraryInfo::get_ImportingUser(BSTR* pVal) { return CopyText(values_.importingUser, pVal); }
HRESULT CLibraryInfo::get_BaselineId(LONG* pVal) { return CopyNumber(values_.baselineId, pVal); }
HRESULT CLibraryInfo::get_BaselineName(BSTR* pVal) { return CopyText(values_.baselineName, pVal); }
