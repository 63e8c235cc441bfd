#pragma once
// The creation of the global interface table (see
// platform/com_state/global_table.h) behind CLSID_StdGlobalInterfaceTable.
#include "platform/com_state/global_table.h"

inline constexpr CLSID CLSID_StdGlobalInterfaceTable = qv::GuidFrom("00000323-0000-0000-C000-000000000046");

namespace qv::com {
// The creation function behind CLSID_StdGlobalInterfaceTable.
HRESULT CreateGlobalInterfaceTable(IUnknown* outer, REFIID riid, void** ppv);
}  // namespace qv::com
