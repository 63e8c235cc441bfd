/*
 * Turns a verification answer into an automation object. Create makes the object, has Initialize
 * copy the record's fields into members, and only then queries for the interface; the getters read
 * those members alone and never go back to the record.
 */
#include "client/entities/libraries/library_info/library_operation_result.h"

#include "client/entities/libraries/library_info/answer_record.h"
#include "platform/com/com_ptr.h"

HRESULT CLibraryOperationResult::Create(const VARIANT& record, ILibraryOperationResult** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  CComObject<CLibraryOperationResult>* made = nullptr;
  HRESULT hr = CComObject<CLibraryOperationResult>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  CComPtr<CComObject<CLibraryOperationResult>> held(made);
  // On a failed fill, held releases the half-made object and result stays null.
  if (FAILED(hr = held->Initialize(record))) return hr;
  return held->QueryInterface(IID_ILibraryOperationResult, reinterpret_cast<void**>(result));
}

HRESULT CLibraryOperationResult::Initialize(const VARIANT& record) {
  const CFrec* answer = AnswerRecordOf(record);
  if (!answer) return E_INVALIDARG;
  const CBstr& passed = answer->Get(u"IS_VERIFICATION_PASSED");
  // "TRUE" and "y" both give VARIANT_TRUE; other texts, such as "1" or "yes", give VARIANT_FALSE,
  // as does an absent entry.
  isPassed_ = passed.EqualsNoCase(CBstr(u"true")) || passed.EqualsNoCase(CBstr(u"Y")) ? VARIANT_TRUE : VARIANT_FALSE;
  resultString_ = answer->Get(u"VERIFICATION_RESULT");
  filesList_ = answer->Get(u"RESULT_FILES");
  return S_OK;
}

HRESULT CLibraryOperationResult::get_ResultString(BSTR* pVal) {
  return pVal ? TextOut(resultString_, pVal) : E_POINTER;
}

HRESULT CLibraryOperationResult::get_FilesList(BSTR* pVal) {
  return pVal ? TextOut(filesList_, pVal) : E_POINTER;
}

HRESULT CLibraryOperationResult::get_IsPassed(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = isPassed_;
  return S_OK;
}
