/*
 * Works on the customization's list collection through IDispatch alone, so results come back as
 * VARIANTs that Holder clears on each way out. FindListHolding asks the lists in turn for a node,
 * and ListRootId reads the id at the top of one list. Both read numbers through AsLong, which
 * accepts whatever VariantChangeType can turn into a 32-bit integer.
 */
#include "client/entities/customization/fields/field_lists.h"

#include "platform/com/dispatch_driver.h"

namespace qv::customization {
namespace {

class Holder {
 public:
  Holder() { VariantInit(&value); }
  ~Holder() { VariantClear(&value); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  VARIANT value;
};

// The result owns nothing, so a caller may drop it without VariantClear.
VARIANT Long(LONG n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// On failure `n` keeps its old value. A VT_I4 holds no resource, so `converted` needs no clearing.
HRESULT AsLong(const VARIANT& value, LONG& n) {
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_I4);
  if (FAILED(hr)) return hr;
  n = converted.lVal;
  return S_OK;
}

}  // namespace

HRESULT FindListHolding(IDispatch* lists, const VARIANT& nodeId, CComPtr<IDispatch>& list) {
  list = nullptr;
  if (!lists) return S_OK;
  Holder count;
  HRESULT hr = qv::com::GetProperty(lists, u"Count", &count.value);
  if (FAILED(hr)) return hr;
  LONG n = 0;
  if (FAILED(hr = AsLong(count.value, n))) return hr;
  // ListByCount counts from 1, so the last index is Count itself. Count is read once, before the
  // loop.
  for (LONG i = 1; i <= n; ++i) {
    Holder item;
    const VARIANT index = Long(i);
    if (FAILED(hr = qv::com::GetProperty(lists, u"ListByCount", &item.value, {&index, 1}))) return hr;
    // An entry that is not an object is passed over, while a failing call ends the search with its
    // error.
    if (item.value.vt != VT_DISPATCH || !item.value.pdispVal) continue;
    Holder node;
    if (FAILED(hr = qv::com::CallMethod(item.value.pdispVal, u"Find", {&nodeId, 1}, &node.value))) return hr;
    if (node.value.vt == VT_DISPATCH && node.value.pdispVal) {
      // The CComPtr takes its own reference here, before `item` releases the one it holds at the
      // end of the scope.
      list = item.value.pdispVal;
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT ListRootId(IDispatch* list, LONG& id) {
  id = 0;
  Holder root;
  HRESULT hr = qv::com::GetProperty(list, u"RootNode", &root.value);
  if (FAILED(hr)) return hr;
  // Without a root object there is no id to read, so this is an error and `id` stays 0.
  if (root.value.vt != VT_DISPATCH || !root.value.pdispVal) return E_FAIL;
  Holder value;
  if (FAILED(hr = qv::com::GetProperty(root.value.pdispVal, u"ID", &value.value))) return hr;
  return AsLong(value.value, id);
}

}  // namespace qv::customization
