#include "client/core/errors/warning_info.h"

#include <string>

#include "client/core/errors/debug_print.h"
#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "platform/text/utf.h"

HRESULT CWarningInfo::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Made once and kept for the life of the process; never released, so
  // that no exit-time destruction order can reach a dead module. It holds
  // no module lock: every post makes sure it exists, so a lock of its own
  // would keep the module from ever answering that it can be unloaded
  // once the objects its callers hold are gone.
  static IUnknown* const instance = [] {
    void* created = nullptr;
    const HRESULT hr = qv::com::CreateObject<CWarningInfo, qv::com::NoModuleLock>(nullptr, IID_IUnknown, &created);
    return SUCCEEDED(hr) ? static_cast<IUnknown*>(created) : nullptr;
  }();
  if (!instance) return E_OUTOFMEMORY;
  return instance->QueryInterface(riid, ppv);
}

HRESULT CWarningInfo::SetWarning(LONG code, BSTR message, IUnknown* caller) {
  const std::lock_guard lock(lock_);
  code_ = code;
  message_ = CBstr(message, true);
  caller_ = caller;
  return S_OK;
}

HRESULT CWarningInfo::SetWarningFromFrec(BSTR frec, IUnknown* caller) {
  CFrec record(CBstr(frec, true));
  record.ReadRecord();
  if (!record.Exists(u"WARNINGS")) return S_OK;
  CFrec warning;
  record.GetRecord(u"WARNINGS", warning);
  if (warning.ReadRecord() != 1) return S_OK;
  const LONG code = warning.GetLong(u"CODE");
  const CBstr& message = warning.Get(u"DESCRIPTION");
  DebugPrint("Found warning Number %d, Message '%s'", static_cast<int>(code),
             qv::text::Utf16ToUtf8(message.View()).c_str());
  return SetWarning(code, message, caller);
}

HRESULT CWarningInfo::WarningExists(VARIANT_BOOL* exists) {
  if (!exists) return E_POINTER;
  const std::lock_guard lock(lock_);
  *exists = code_ != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CWarningInfo::GetWarning(LONG* code, BSTR* message) {
  if (!code || !message) return E_POINTER;
  const std::lock_guard lock(lock_);
  *code = code_;
  *message = message_.AllocSysString();
  return S_OK;
}

HRESULT CWarningInfo::GetCaller(IUnknown** caller) {
  if (!caller) return E_POINTER;
  const std::lock_guard lock(lock_);
  *caller = caller_.get();
  if (*caller) (*caller)->AddRef();
  return S_OK;
}

HRESULT CWarningInfo::ClearWarning() {
  const std::lock_guard lock(lock_);
  code_ = 0;
  message_ = CBstr();
  caller_ = nullptr;
  return S_OK;
}

void ReadPendingWarning(HRESULT* result) {
  if (!result) return;
  *result = S_OK;
  CComPtr<IWarningInfo> warnings;
  if (FAILED(CWarningInfo::CreateInstance(nullptr, IID_IWarningInfo, reinterpret_cast<void**>(&warnings)))) return;
  VARIANT_BOOL exists = VARIANT_FALSE;
  if (FAILED(warnings->WarningExists(&exists)) || exists == VARIANT_FALSE) return;
  LONG code = 0;
  BSTR message = nullptr;
  if (FAILED(warnings->GetWarning(&code, &message))) return;
  const CBstr text(message, false);
  *result = Global::MakeQvError(code, text.c_str(), IID_NULL, IID_NULL);
}
