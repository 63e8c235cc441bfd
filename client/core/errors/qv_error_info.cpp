/*
 * A reference-counted COM object that carries the texts of one error. The texts are set in the
 * constructor and not changed afterwards, so the getters need no lock; each hands out a fresh copy
 * through CopyOut.
 */
#include "client/core/errors/qv_error_info.h"

#include "platform/automation/bstr.h"

namespace {

// An empty text comes out as a null BSTR with S_OK, so callers must accept null as "no text".
HRESULT CopyOut(const std::u16string& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return S_OK;
}

}  // namespace

// helpFile_ copies the member details_, not the moved-from parameter. This relies on details_
// being declared before helpFile_ in the class.
CQvErrorInfo::CQvErrorInfo(std::u16string description, std::u16string details, std::u16string source)
    : details_(std::move(details)), description_(std::move(description)), source_(std::move(source)),
      helpFile_(details_) {}

HRESULT CQvErrorInfo::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IErrorInfo || riid == IQvErrorInfo::kIid) {
    *ppvObject = static_cast<IQvErrorInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}

ULONG CQvErrorInfo::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CQvErrorInfo::Release() {
  // The acquire-release order makes other threads' earlier use of the object complete before the
  // delete. The count is kept in a local because no member may be read after it.
  const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT CQvErrorInfo::GetGUID(GUID* pGUID) {
  if (pGUID == nullptr) return E_POINTER;
  *pGUID = GUID_NULL;
  return S_OK;
}

HRESULT CQvErrorInfo::GetSource(BSTR* pBstrSource) { return CopyOut(source_, pBstrSource); }

HRESULT CQvErrorInfo::GetDescription(BSTR* pBstrDescription) { return CopyOut(description_, pBstrDescription); }

HRESULT CQvErrorInfo::GetHelpFile(BSTR* pBstrHelpFile) { return CopyOut(helpFile_, pBstrHelpFile); }

HRESULT CQvErrorInfo::GetHelpContext(DWORD* pdwHelpContext) {
  if (pdwHelpContext == nullptr) return E_POINTER;
  *pdwHelpContext = 0;
  return S_OK;
}

HRESULT CQvErrorInfo::get_Details(BSTR* details) { return CopyOut(details_, details); }
