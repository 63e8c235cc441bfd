/*
 * Fetches the column into a temporary VARIANT and converts a non-empty value to a date, writing
 * the result only on success.
 */
#include "client/framework/automation_wrappers/shown_date.h"

HRESULT ReadShownDate(CQvBaseField& entity, const CBstr& column, IDispatch* wrapper, DATE* date) {
  if (!date) return E_POINTER;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = entity.get_Field(column, &value, wrapper);
  if (SUCCEEDED(hr) && value.vt != VT_EMPTY && value.vt != VT_NULL &&
      !(value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal))) {
    VARIANT converted;
    VariantInit(&converted);
    hr = VariantChangeType(&converted, &value, 0, VT_DATE);
    if (SUCCEEDED(hr)) *date = converted.date;
    VariantClear(&converted);
  }
  VariantClear(&value);
  // Any other success code, such as S_FALSE, reaches the caller as S_OK.
  return FAILED(hr) ? hr : S_OK;
}
