// A multi-value field as the object that shows it as a list of values.
#include "client/core/helpers/multi_value.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

constexpr LONG kNotMultiValue = 5210;
constexpr std::u16string_view kNotMultiValueText = u"Field '%s' is not of MultiValue type";

}  // namespace

// The list is a separate object filled from the field's joined text. Editing it leaves the entity
// unchanged until it is handed to put_FieldMultiValue.
HRESULT CQvBaseField::get_FieldMultiValue(const CBstr& name, IMultiValue** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  CBstr multi;
  services_.FieldProperty(name, u"SF_IS_MULTIVALUE", multi);
  if (!multi.IsYes()) return Fail(kNotMultiValue, kNotMultiValueText, name.View());
  CBstr text;
  HRESULT hr = GetFieldString(name, text);
  if (FAILED(hr)) return hr;
  CComPtr<IMultiValue> made;
  if (FAILED(CMultiValue::CreateInstance(nullptr, IMultiValue::kIid, reinterpret_cast<void**>(&made))) || !made) {
    return E_OUTOFMEMORY;
  }
  BSTR joined = text.AllocSysString();
  hr = made->put_Text(joined);
  // Freed before hr is tested, so a failed put_Text does not leak it. In that case made releases
  // the new object and *value stays null.
  SysFreeString(joined);
  if (FAILED(hr)) return hr;
  *value = made.Detach();
  return S_OK;
}

// The field's type is tested before the argument: a null value for a single-value field gives
// 5210, not E_INVALIDARG.
HRESULT CQvBaseField::put_FieldMultiValue(const CBstr& name, IMultiValue* value, IDispatch* wrapper) {
  CBstr multi;
  services_.FieldProperty(name, u"SF_IS_MULTIVALUE", multi);
  if (!multi.IsYes()) return Fail(kNotMultiValue, kNotMultiValueText, name.View());
  if (!value) return E_INVALIDARG;
  BSTR text = nullptr;
  const HRESULT hr = value->get_Text(&text);
  if (FAILED(hr)) return hr;
  VARIANT joined;
  VariantInit(&joined);
  joined.vt = VT_BSTR;
  // The VARIANT takes over the string from get_Text, so VariantClear below frees it whether or not
  // the put succeeds.
  joined.bstrVal = text;
  // The joined text goes through the ordinary put_Field, so a list is stored under the same rules
  // as a plain assignment.
  const HRESULT put = put_Field(name, joined, wrapper);
  VariantClear(&joined);
  return put;
}
