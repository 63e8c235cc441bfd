/*
 * Reads the customization's fields through late-bound calls, so that callers need no type of the
 * "Fields" section. Each question first gets the section's object, then calls a member of it by
 * name and unpacks the returned variant. Nothing is cached here: the object and the digest are
 * asked from the owner again on each call. FieldText and FieldFlag read single properties of the
 * field objects in the same way.
 */
#include "client/entities/customization/types/fields_view.h"

#include "client/core/values/variant_list.h"
#include "client/entities/customization/customization_section.h"
#include "platform/com/dispatch_driver.h"

namespace qv::customization::types {
namespace {

constexpr WORD kGetOrCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// A VARIANT cleared when it goes.
struct Held {
  VARIANT value;
  Held() { VariantInit(&value); }
  ~Held() { VariantClear(&value); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// Calls a member with the table and, if given, the column. Both variants are always built, but a
// null column makes the count 1, so "Fields" gets the table alone while "Field" and "FieldExists"
// get both.
HRESULT Ask(IDispatch* object, std::u16string_view member, const CBstr& table, const CBstr* column, VARIANT* result) {
  Held args[2];
  table.CopyToVariant(&args[0].value);
  if (column) column->CopyToVariant(&args[1].value);
  // These are plain bit copies for the call; args still owns the contents and clears them once, on
  // return.
  const VARIANT values[2] = {args[0].value, args[1].value};
  return qv::com::InvokeByName(object, member, kGetOrCall, {values, column ? 2u : 1u}, {}, result);
}

}  // namespace

HRESULT FieldsView::Object(CComPtr<IDispatch>& fields) {
  const auto section = owner_ ? owner_->SectionObject(u"Fields") : nullptr;
  if (!section) return E_FAIL;
  HRESULT hr = section->QueryDispatch(&fields);
  // A success with a null object becomes a failure, so callers may use the pointer after checking
  // only the result.
  if (SUCCEEDED(hr) && !fields) hr = E_FAIL;
  return hr;
}

HRESULT FieldsView::Field(const CBstr& table, const CBstr& column, CComPtr<IDispatch>& field) {
  field.Release();
  CComPtr<IDispatch> fields;
  HRESULT hr = Object(fields);
  if (FAILED(hr)) return hr;
  bool exists = false;
  // Existence is asked first, so a missing column ends as S_FALSE without a call to "Field".
  if (FAILED(hr = Exists(table, column, exists))) return hr;
  if (!exists) return S_FALSE;
  Held result;
  if (FAILED(hr = Ask(fields.get(), u"Field", table, &column, &result.value))) return hr;
  if (result.value.vt == VT_DISPATCH && result.value.pdispVal) field = result.value.pdispVal;
  return field ? S_OK : S_FALSE;
}

HRESULT FieldsView::TableFields(const CBstr& table, std::vector<CComPtr<IDispatch>>& fields) {
  fields.clear();
  CComPtr<IDispatch> object;
  HRESULT hr = Object(object);
  if (FAILED(hr)) return hr;
  Held result;
  if (FAILED(hr = Ask(object.get(), u"Fields", table, nullptr, &result.value))) return hr;
  CComPtr<IList> list;
  if (result.value.vt == VT_DISPATCH && result.value.pdispVal) {
    result.value.pdispVal->QueryInterface(IID_IList, reinterpret_cast<void**>(&list));
  }
  if (!list) return E_FAIL;
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return hr;
  // The list counts from 1: with a count of 3 the items read are 1, 2 and 3.
  for (LONG i = 1; i <= count; ++i) {
    Held item;
    if (FAILED(hr = list->get_Item(i, &item.value))) return hr;
    // Items that are not objects are passed over, so the result can be shorter than count.
    if (item.value.vt == VT_DISPATCH && item.value.pdispVal) fields.emplace_back(item.value.pdispVal);
  }
  return S_OK;
}

HRESULT FieldsView::Exists(const CBstr& table, const CBstr& column, bool& exists) {
  exists = false;
  CComPtr<IDispatch> object;
  HRESULT hr = Object(object);
  if (FAILED(hr)) return hr;
  Held result;
  if (FAILED(hr = Ask(object.get(), u"FieldExists", table, &column, &result.value))) return hr;
  if (FAILED(hr = VariantChangeType(&result.value, &result.value, 0, VT_BOOL))) return hr;
  // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and takes any nonzero value as true.
  exists = result.value.boolVal != VARIANT_FALSE;
  return S_OK;
}

CBstr FieldsView::Digest() const { return owner_ ? owner_->DigestOf(u"Fields") : CBstr(); }

HRESULT FieldText(IDispatch* field, std::u16string_view name, CBstr& text) {
  text = CBstr();
  if (!field) return E_FAIL;
  Held value;
  const HRESULT hr = qv::com::GetProperty(field, name, &value.value);
  if (SUCCEEDED(hr)) text = CBstr(CBstr::FromVariant(value.value));
  return hr;
}

// The flag is false on every failure, so a caller that must tell "no" from "not known" has to
// check the result.
HRESULT FieldFlag(IDispatch* field, std::u16string_view name, bool& flag) {
  flag = false;
  if (!field) return E_FAIL;
  Held value;
  HRESULT hr = qv::com::GetProperty(field, name, &value.value);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&value.value, &value.value, 0, VT_BOOL);
  if (SUCCEEDED(hr)) flag = value.value.boolVal != VARIANT_FALSE;
  return hr;
}

}  // namespace qv::customization::types
