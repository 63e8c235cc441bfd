/*
 * Creates nothing itself: queries what GlobalTable() returns for riid, after refusing a null ppv
 * or aggregation.
 */
#include "platform/com/global_interface_table.h"

namespace qv::com {

HRESULT CreateGlobalInterfaceTable(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return detail::GlobalTable().QueryInterface(riid, ppv);
}

}  // namespace qv::com
