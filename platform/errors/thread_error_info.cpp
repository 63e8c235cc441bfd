// The calling thread's error information slot.
#include "platform/errors/errorinfo.h"

namespace {

struct Slot {
  IErrorInfo* info = nullptr;
  // Whatever a thread leaves behind goes when the thread ends.
  ~Slot() {
    if (info) info->Release();
  }
};

thread_local Slot t_slot;

}  // namespace

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  if (perrinfo) perrinfo->AddRef();
  IErrorInfo* previous = t_slot.info;
  t_slot.info = perrinfo;
  // Released after the swap: the old object's destructor might itself set
  // error information.
  if (previous) previous->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (dwReserved != 0 || !pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_slot.info;
  t_slot.info = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}
