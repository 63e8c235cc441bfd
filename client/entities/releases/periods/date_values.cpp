/*
 * Turns field values into dates and checks a date against the bounds of its release.
 * ReadReleaseDates fetches the two raw values, and DateOutsideRelease takes them with the date and
 * answers a message or null. 0.0 stands for no date throughout.
 */
#include "client/entities/releases/periods/date_values.h"

#include "client/entities/releases/periods/period_figures.h"
#include "client/idl/entity_base.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

bool IsEmptyDateValue(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return true;
  // A null BSTR is a valid empty string, so the pointer is tested before its first character is
  // read.
  return value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal);
}

DATE DateOfValue(const VARIANT& value) {
  if (IsEmptyDateValue(value)) return 0.0;
  // Converting into a separate variant leaves the caller's value untouched.
  VARIANT converted;
  VariantInit(&converted);
  const DATE date = SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_DATE)) ? converted.date : 0.0;
  VariantClear(&converted);
  return date;
}

HRESULT ReadReleaseDates(IDispatch* release, VARIANT* start, VARIANT* end) {
  if (!release) return E_POINTER;
  CComPtr<IBaseField> fields;
  HRESULT hr = release->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&fields));
  if (FAILED(hr)) return hr;
  BSTR column = SysAllocString(u"REL_START_DATE");
  hr = fields->get_Field(column, start);
  // The column name is freed before the result is checked, so an early return does not leak it.
  SysFreeString(column);
  if (FAILED(hr)) return hr;
  column = SysAllocString(u"REL_END_DATE");
  hr = fields->get_Field(column, end);
  SysFreeString(column);
  return hr;
}

const char16_t* DateOutsideRelease(const VARIANT& releaseStart, const VARIANT& releaseEnd, DATE date) {
  if (IsEmptyDateValue(releaseStart) || IsEmptyDateValue(releaseEnd)) {
    return u"Release's start and end dates cannot be empty";
  }
  const DATE first = DateOfValue(releaseStart);
  const DATE last = DateOfValue(releaseEnd);
  // A bound that is set but converts to 0.0 is not checked. With a start of 45000.0, a date of
  // 44999.0 gives -1 and is refused. A date that cannot be counted gives 65535, which passes this
  // test but breaks the end rule below.
  if (first != 0.0 && DaysFromTo(first, date) < 0) return u"Date cannot be earlier than the release's start date";
  if (last != 0.0 && DaysFromTo(last, date) > 0) return u"Date cannot be later than the release's end date";
  return nullptr;
}
