// The component's rules on its own columns, for every put (a client's
// Field, the typed setters, the component's own steps) and every read.
#include <cstdio>
#include <limits>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/text/value_text.h"
#include "client/core/values/date_conversions.h"
#include "client/entities/business_components/components/application_areas.h"
#include "client/entities/business_components/components/component_entity.h"
#include "client/entities/business_components/components/component_name_rule.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

namespace {

constexpr LONG kUnknownError = 5000;
constexpr char16_t kAutomatedSubtype[] = u"ks.nb.component.automated";

// Follows a by-reference VARIANT one level, so the column rules test the value itself and not its
// wrapper.
const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

bool IsTimestampColumn(const CBstr& name) {
  return name.EqualsNoCase(CBstr(u"CO_FLCA_CHANGE_TIMESTAMP")) ||
         name.EqualsNoCase(CBstr(u"CO_FLCA_LAST_UPDATE_TIMESTAMP"));
}

// "y-m-d h:m:s" without leading zeros, as the server compares them.
HRESULT TimestampText(const VARIANT& value, CBstr& text) {
  LONG day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  const HRESULT hr = VariantToDateParts(value, &day, &month, &year, &hour, &minute, &second);
  if (FAILED(hr)) return hr;
  char buffer[80];
  // Six 32-bit numbers of at most 11 characters, five separators and the terminator need 72 bytes,
  // so the 80-byte buffer cannot cut the text short.
  std::snprintf(buffer, sizeof buffer, "%ld-%ld-%ld %ld:%ld:%ld", static_cast<long>(year), static_cast<long>(month),
                static_cast<long>(day), static_cast<long>(hour), static_cast<long>(minute),
                static_cast<long>(second));
  text = buffer;
  return S_OK;
}

}  // namespace

// Shows a stored resource id as the component id clients know: with an offset of 1000, a stored 5
// reads as 1005. put_Field does the reverse. Values below 1, values that are no number, and reads
// without a positive offset come back unchanged.
HRESULT CQvBaseComponent::get_Field(const CBstr& name, VARIANT* value, IDispatch* wrapper) {
  const HRESULT hr = CQvBaseSimpleKeyField::get_Field(name, value, wrapper);
  if (FAILED(hr) || !value || !name.EqualsNoCase(CBstr(u"CO_APP_AREA_ID"))) return hr;
  LONG offset = 0;
  if (!ApplicationAreaOffset(link_, &offset) || offset <= 0) return hr;
  VARIANT number;
  VariantInit(&number);
  if (SUCCEEDED(VariantChangeType(&number, value, 0, VT_I4)) && number.lVal >= 1) {
    // The value is emptied before the range check, so a caller that gets DISP_E_OVERFLOW finds
    // VT_EMPTY and not the unshifted id.
    VariantClear(value);
    // A resource id the offset would carry past the range names no
    // component: refused rather than wrapped into another's id.
    const long long shown = static_cast<long long>(number.lVal) + offset;
    if (shown > std::numeric_limits<LONG>::max()) return DISP_E_OVERFLOW;
    value->vt = VT_I4;
    value->lVal = static_cast<LONG>(shown);
  }
  return hr;
}

HRESULT CQvBaseComponent::PutScriptType(const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  CBstr current;
  // The stored type must be read before the put below replaces it, since the step away from MANUAL
  // can only be seen by comparing the two.
  HRESULT hr = GetFieldString(CBstr(u"CO_SCRIPT_TYPE"), current);
  if (FAILED(hr)) return hr;
  const CBstr next = TrimmedComponentText(CBstr(Referred(value)));
  if (current.EqualsNoCase(CBstr(u"MANUAL")) && !next.EqualsNoCase(CBstr(u"MANUAL"))) {
    VARIANT subtype;
    VariantInit(&subtype);
    CBstr(kAutomatedSubtype).CopyToVariant(&subtype);
    // The subtype is put first, so if it is refused the script type stays as it was. The base's
    // put_Field is called directly, which bypasses this class's column rules.
    hr = CQvBaseSimpleKeyField::put_Field(CBstr(u"CO_SUBTYPE_ID"), subtype, wrapper, origin);
    VariantClear(&subtype);
    if (FAILED(hr)) return hr;
    const std::lock_guard guard(keptLock_);
    leftManual_ = true;
  }
  return CQvBaseSimpleKeyField::put_Field(CBstr(u"CO_SCRIPT_TYPE"), value, wrapper, origin);
}

HRESULT CQvBaseComponent::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper, PutOrigin origin) {
  try {
    const VARIANT& given = Referred(value);
    if (name.EqualsNoCase(CBstr(u"CO_NAME"))) {
      VARIANT_BOOL isNew = VARIANT_FALSE;
      // A virtual component counts as new in the name check, the same argument that the factory's
      // AddNamed passes as true.
      get_Virtual(&isNew);
      CBstr trimmed;
      HRESULT hr = CheckComponentName(CBstr(given), isNew != VARIANT_FALSE, trimmed);
      if (FAILED(hr)) return hr;
      VARIANT stored;
      VariantInit(&stored);
      trimmed.CopyToVariant(&stored);
      hr = CQvBaseSimpleKeyField::put_Field(name, stored, wrapper, origin);
      VariantClear(&stored);
      return hr;
    }
    if (name.EqualsNoCase(CBstr(u"CO_APP_AREA_ID"))) {
      LONG offset = 0;
      VARIANT number;
      VariantInit(&number);
      // With an offset of 1000, 1005 is stored as 5. A number not above the offset, or a value
      // that is no number, falls through to the plain put and is stored as given.
      if (ApplicationAreaOffset(link_, &offset) && offset > 0 && SUCCEEDED(VariantChangeType(&number, &given, 0, VT_I4)) &&
          number.lVal > offset) {
        number.lVal -= offset;
        return CQvBaseSimpleKeyField::put_Field(name, number, wrapper, origin);
      }
    } else if (IsTimestampColumn(name)) {
      // A blank timestamp skips the date conversion and reaches the plain put at the end, so the
      // column can be emptied.
      if (!TrimmedComponentText(CBstr(given)).IsEmpty()) {
        CBstr text;
        HRESULT hr = TimestampText(given, text);
        if (FAILED(hr)) return hr;
        VARIANT stored;
        VariantInit(&stored);
        text.CopyToVariant(&stored);
        hr = CQvBaseSimpleKeyField::put_Field(name, stored, wrapper, origin);
        VariantClear(&stored);
        return hr;
      }
    } else if (name.EqualsNoCase(CBstr(u"CO_SCRIPT_TYPE"))) {
      return PutScriptType(given, wrapper, origin);
    }
    return CQvBaseSimpleKeyField::put_Field(name, value, wrapper, origin);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IBaseField::kIid);
  } catch (...) {
    // An exception of unknown type carries no details, so the component's id is read to name the
    // source of the error; nothing is thrown on to the caller from the try block.
    VARIANT id;
    VariantInit(&id);
    get_ID(&id);
    const std::u16string source = u"CBaseComponent::" + CBstr(id).Str();
    VariantClear(&id);
    return Global::MakeQvError4NoncreatableCoclass(kUnknownError, source.c_str(), u"put_Field",
                                                           u"put_Field::Unknown error");
  }
}
