/*
 * Copies the object's texts in and out under one lock, refuses its two queries with an error, and
 * gives the connection a creator for the class. The property accessors all go through Read and
 * Write, so the locking rule is kept in these two places.
 */
#include "client/entities/releases/analysis_object/analysis_object.h"

#include <mutex>

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/errors/global_errors.h"

namespace {

constexpr LONG kUnsupported = 1002;

}  // namespace

HRESULT CAnalysis::Read(const CBstr& text, BSTR* value) {
  if (!value) return E_POINTER;
  // Held while the text is copied, so a put on another thread cannot change it halfway. The caller
  // owns the returned BSTR.
  const std::lock_guard guard(lock_);
  *value = text.AllocSysString();
  return S_OK;
}

HRESULT CAnalysis::Write(CBstr& text, BSTR value) {
  // Copied before the lock is taken, which keeps the caller's string out of the locked part.
  const CBstr copy(value);
  const std::lock_guard guard(lock_);
  text = copy;
  return S_OK;
}

HRESULT CAnalysis::GetDistinctValues(VARIANT, VARIANT* pVal) {
  // The result is set to empty even though the call fails, so a caller may clear it without harm.
  if (pVal) VariantInit(pVal);
  return Global::MakeQvError(kUnsupported, u"Unsupported method.", CLSID_Analysis, IID_IAnalysis);
}

HRESULT CAnalysis::GetSummaryData(VARIANT, VARIANT, VARIANT* Data) {
  if (Data) VariantInit(Data);
  return Global::MakeQvError(kUnsupported, u"Unsupported method.", CLSID_Analysis, IID_IAnalysis);
}

void InstallAnalysisObject() {
  RegisterConnectionObjectCreator(u"CAnalysis", [](const CConnectionObjectArgs&, IDispatch** object) {
    CComObject<CAnalysis>* made = nullptr;
    const HRESULT hr = CComObject<CAnalysis>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    // Takes the first reference to the new object: if QueryInterface fails, its release destroys
    // the object; otherwise the caller's reference keeps it alive.
    CComPtr<CComObject<CAnalysis>> held(made);
    return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  });
}

void RemoveAnalysisObject() { RegisterConnectionObjectCreator(u"CAnalysis", {}); }
