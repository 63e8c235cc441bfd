/*
 * Calls members of automation objects by name and turns the results into plain types. Get, Put and
 * Call refuse a null object with E_POINTER and pass failures through OwnFailure; GetObject,
 * GetText and GetLong add a conversion on top of Get. WrapEachItem uses them to walk a collection
 * and build a new list from what a callback makes of its items.
 */
#include "client/entities/test_plan/subject_nodes/late_calls.h"

#include "client/core/values/variant_list.h"
#include "platform/com/dispatch_driver.h"

namespace qv::subject_nodes {
namespace {

HRESULT OwnFailure(HRESULT hr, const qv::com::DispatchError& error) {
  // DISP_E_EXCEPTION says only that the member raised an error; scode tells which. It is used only
  // if it is itself a failure, so a scode of 0 cannot turn the failure into a success.
  return hr == DISP_E_EXCEPTION && FAILED(error.scode) ? error.scode : hr;
}

}  // namespace

Value::Value(const CBstr& text) {
  VariantInit(&value_);
  value_.vt = VT_BSTR;
  value_.bstrVal = text.AllocSysString();
}

Value::Value(LONG number) {
  VariantInit(&value_);
  value_.vt = VT_I4;
  value_.lVal = number;
}

HRESULT Get(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args, VARIANT* result) {
  if (!object) return E_POINTER;
  qv::com::DispatchError error;
  // Both flags are given because a late-bound caller cannot tell a method from a property read
  // with arguments.
  const HRESULT hr =
      qv::com::InvokeByName(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, {}, result, &error);
  return FAILED(hr) ? OwnFailure(hr, error) : hr;
}

HRESULT GetObject(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args,
                  CComPtr<IDispatch>& result) {
  result = nullptr;
  Value value;
  const HRESULT hr = Get(object, member, args, &value);
  if (FAILED(hr)) return hr;
  // A call that succeeds without yielding an object counts as a failure, so on S_OK the result is
  // never null.
  if (value.get().vt != VT_DISPATCH || !value.get().pdispVal) return E_NOINTERFACE;
  result = value.get().pdispVal;
  return S_OK;
}

HRESULT GetText(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args, CBstr& text) {
  Value value;
  const HRESULT hr = Get(object, member, args, &value);
  if (FAILED(hr)) return hr;
  // Null and empty values, such as an unset field, read as an empty text.
  text = value.get().vt == VT_NULL || value.get().vt == VT_EMPTY ? CBstr() : CBstr(value.get());
  return S_OK;
}

HRESULT GetLong(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args, LONG& number) {
  number = 0;
  Value value;
  HRESULT hr = Get(object, member, args, &value);
  if (FAILED(hr)) return hr;
  // Converts in place: the text "12" becomes 12 and an empty value 0, while a null value fails and
  // leaves number at 0.
  if (FAILED(hr = VariantChangeType(&value, &value, 0, VT_I4))) return hr;
  number = value.get().lVal;
  return S_OK;
}

HRESULT Put(IDispatch* object, std::u16string_view member, std::span<const VARIANT> index, const VARIANT& value) {
  if (!object) return E_POINTER;
  qv::com::DispatchError error;
  // The index holds the arguments of a property that takes some, such as the column name in
  // Filter(column) = condition.
  const HRESULT hr = qv::com::PutProperty(object, member, value, index, &error);
  return FAILED(hr) ? OwnFailure(hr, error) : hr;
}

HRESULT Call(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args) {
  if (!object) return E_POINTER;
  qv::com::DispatchError error;
  const HRESULT hr = qv::com::InvokeByName(object, member, DISPATCH_METHOD, args, {}, nullptr, &error);
  return FAILED(hr) ? OwnFailure(hr, error) : hr;
}

HRESULT WrapEachItem(IDispatch* collection, const std::function<HRESULT(IDispatch*, IDispatch**)>& wrap,
                     IList** nodes) {
  *nodes = nullptr;
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = GetLong(collection, u"Count", {}, count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    const Value index(i);
    Value item;
    if (FAILED(hr = Get(collection, u"Item", {&index.get(), 1}, &item))) return hr;
    // Items that are not objects are left out, so the new list can be shorter than the collection.
    if (item.get().vt != VT_DISPATCH || !item.get().pdispVal) continue;
    Value node;
    // The callback writes straight into the variant's pointer, and the type is set only once it
    // succeeds. An item it fails on is skipped, whereas a failing read or Add ends the whole walk
    // and leaves nodes null.
    if (FAILED(wrap(item.get().pdispVal, &(&node)->pdispVal))) continue;
    (&node)->vt = VT_DISPATCH;
    if (FAILED(hr = made->Add(node.get()))) return hr;
  }
  *nodes = made.Detach();
  return S_OK;
}

}  // namespace qv::subject_nodes
