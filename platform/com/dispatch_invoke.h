#pragma once
// Late binding over a descriptor table: what IDispatchImpl and the type
// information call. self is a pointer to the interface the table describes.
#include <cstdint>
#include <cstring>

#include "platform/automation/dispatch.h"
#include "platform/com/dispatch_table.h"

namespace qv::com {

// riid == IID_NULL as two word tests: the member-by-member comparison of a
// GUID is eleven, on every late-bound call.
inline bool IsNullIid(REFIID riid) {
  static_assert(sizeof(IID) == 2 * sizeof(std::uint64_t));
  std::uint64_t words[2];
  std::memcpy(words, &riid, sizeof words);
  return (words[0] | words[1]) == 0;
}

// Flattened view of an interface chain, base members first, with the hash
// lookups by name (without regard to case) and by dispatch id.
struct IndexedMember {
  const MemberDesc* member;
  UINT depth;  // how many base conversions lead from the interface to the declaring one
};
const IndexedMember* IndexedMembers(const InterfaceDesc& desc, UINT* count);

// rgszNames[0] is a member name, the others name its parameters; their ids
// are parameter positions. Unknown names get DISPID_UNKNOWN and the result
// DISP_E_UNKNOWNNAME (the known ones are still filled in).
HRESULT DispatchGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId);

// Calls the member. Failures of the call itself come back as the member
// returned them; see DispatchInvokeReportingErrors for DISP_E_EXCEPTION.
HRESULT DispatchInvoke(const InterfaceDesc& desc, void* self, DISPID id, WORD wFlags, DISPPARAMS* params,
                       VARIANT* result, UINT* puArgErr);

// As DispatchInvoke, but when the member fails, pExcepInfo is given and
// `object` answers S_OK to ISupportErrorInfo for the interface, the thread's
// error information moves into pExcepInfo and the result is
// DISP_E_EXCEPTION (scode holds the member's HRESULT).
HRESULT DispatchInvokeReportingErrors(const InterfaceDesc& desc, void* self, IUnknown* object, DISPID id,
                                      WORD wFlags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* pExcepInfo,
                                      UINT* puArgErr);

// Type information built from the table; *ppTInfo holds one reference.
HRESULT CreateDispatchTypeInfo(const InterfaceDesc& desc, ITypeInfo** ppTInfo);

}  // namespace qv::com
