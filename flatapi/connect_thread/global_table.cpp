/*
 * Carries automation objects between threads through COM's process-wide interface table:
 * registering yields the cookie that fetching and revoking take, and a failure shows only in the
 * returned value.
 */
#include "flatapi/connect_thread/global_table.h"

#include "platform/com/activation.h"
#include "platform/com/global_interface_table.h"

namespace qv::flatapi {
namespace {

CComPtr<IGlobalInterfaceTable> Table() noexcept {
  CComPtr<IGlobalInterfaceTable> table;
  // The system hands out one table per process, so creating it again reaches the same entries.
  if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                              reinterpret_cast<void**>(&table)))) {
    table.Release();
  }
  return table;
}

}  // namespace

DWORD RegisterInTable(IDispatch* object) noexcept {
  if (!object) return 0;
  const CComPtr<IGlobalInterfaceTable> table = Table();
  DWORD cookie = 0;
  // The table takes its own reference, so the entry keeps the object alive until its cookie is
  // revoked.
  if (!table || FAILED(table->RegisterInterfaceInGlobal(object, IID_IDispatch, &cookie))) return 0;
  return cookie;
}

CComPtr<IDispatch> FetchFromTable(DWORD cookie) noexcept {
  CComPtr<IDispatch> object;
  if (cookie == 0) return object;
  const CComPtr<IGlobalInterfaceTable> table = Table();
  // The pointer fetched is valid for the calling thread's apartment, a proxy where one is needed.
  if (!table || FAILED(table->GetInterfaceFromGlobal(cookie, IID_IDispatch, reinterpret_cast<void**>(&object)))) {
    object.Release();
  }
  return object;
}

bool RevokeFromTable(DWORD cookie) noexcept {
  if (cookie == 0) return false;
  const CComPtr<IGlobalInterfaceTable> table = Table();
  // The table's own lock makes the revocation one step: a second call for
  // the same cookie finds it gone.
  return table && SUCCEEDED(table->RevokeInterfaceFromGlobal(cookie));
}

}  // namespace qv::flatapi
