// What the server link asks of the connection that opened its session: the
// client's version, the item events for the connection's sinks, the
// progress total and the connection object itself.
#include "client/core/connection/connection.h"
#include "client/idl/helpers.h"
#include "platform/automation/variant.h"

namespace {

constexpr DISPID kOnAddingItem = 9;
constexpr DISPID kOnAddItem = 10;
constexpr DISPID kOnUpdateItem = 18;

// The two arguments of an item event; the caller's values are lent, not
// copied, for the length of the event.
struct ItemEventArgs {
  ItemEventArgs(const CBstr& objectType, const VARIANT& object) {
    args[0].vt = VT_BSTR;
    args[0].bstrVal = objectType;
    args[1] = object;
  }
  VARIANT args[2];
};

}  // namespace

HRESULT CQvConnection::GetProductVersion(LONG* major, LONG* minor, LONG* sub, LONG* build) {
  auto lock = LockObject();
  CComPtr<IProductInfo2> info;
  if (HRESULT hr = KeptProductInfo(info); FAILED(hr)) return hr;
  LONG values[4] = {};
  if (HRESULT hr = info->NBVersionEx(&values[0], &values[1], &values[2], &values[3]); FAILED(hr)) return hr;
  LONG* const outs[4] = {major, minor, sub, build};
  for (int i = 0; i < 4; ++i) {
    if (outs[i]) *outs[i] = values[i];
  }
  return S_OK;
}

VARIANT_BOOL CQvConnection::FireOnAddingItem(const CBstr& objectType, const VARIANT& object) {
  ItemEventArgs event(objectType, object);
  return FireVetoableEvent(kOnAddingItem, event.args) ? VARIANT_TRUE : VARIANT_FALSE;
}

void CQvConnection::FireOnAddItem(const CBstr& objectType, const VARIANT& object) {
  ItemEventArgs event(objectType, object);
  FireEvent(kOnAddItem, event.args);
}

void CQvConnection::FireOnUpdateItem(const CBstr& objectType, const VARIANT& object) {
  ItemEventArgs event(objectType, object);
  FireEvent(kOnUpdateItem, event.args);
}

HRESULT CQvConnection::GetConnectionObject(IDispatch** connection) {
  if (!connection) return E_POINTER;
  *connection = static_cast<IQvConnection13*>(this);
  (*connection)->AddRef();
  return S_OK;
}
