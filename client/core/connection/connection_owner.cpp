// What the server link asks of the connection that opened its session: the
// client's version, the item events for the connection's sinks, the
// progress total and the connection object itself.
#include "client/core/connection/connection.h"
#include "platform/automation/variant.h"
#include "platform/com/dispatch_driver.h"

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
  CComPtr<IDispatch> info;
  if (HRESULT hr = get_ProductInfo(&info); FAILED(hr)) return hr;
  if (!info) return E_POINTER;
  LONG values[4] = {};
  VARIANT args[4];
  for (int i = 0; i < 4; ++i) {
    args[i].vt = VT_BYREF | VT_I4;
    args[i].plVal = &values[i];
  }
  if (HRESULT hr = qv::com::CallMethod(info.get(), u"NBVersionEx", args, nullptr); FAILED(hr)) return hr;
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
