#pragma once
// Calls on a filter through its automation face, for the entities that
// build a filter of another factory to hand its text to the server: a
// column's condition, and the internal text that carries the whole filter.
// The face takes and gives BSTRs; these own them for the caller.
#include "client/core/text/cbstr.h"
#include "client/idl/filter.h"
#include "platform/automation/bstr.h"
#include "platform/automation/hresult.h"

namespace qv::filter_face {

inline HRESULT PutCondition(IQvFilter* filter, const char16_t* column, const CBstr& value) {
  BSTR name = SysAllocString(column);
  BSTR text = value.AllocSysString();
  const HRESULT hr = filter->put_Filter(name, text);
  SysFreeString(name);
  SysFreeString(text);
  return hr;
}

inline HRESULT InternalText(IQvFilter* filter, CBstr& text) {
  BSTR held = nullptr;
  const HRESULT hr = filter->get__Text(&held);
  if (SUCCEEDED(hr)) text = CBstr(held);
  SysFreeString(held);
  return hr;
}

}  // namespace qv::filter_face
