// A value a client puts into a field, turned into the field text.
#include "client/core/errors/global_errors.h"
#include "client/framework/field_values/field_value_text.h"
#include "client/framework/field_values/reference_fields.h"

namespace {

constexpr LONG kRequiredCode = 1307;
constexpr UINT kRequiredMessage = 327;

CBstr WithoutTrailingBlanks(const CBstr& text) {
  std::u16string_view s = text.View();
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return CBstr(s);
}

CBstr Trimmed(const CBstr& text) {
  std::u16string_view s = text.View();
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return CBstr(s);
}

// The non-empty trimmed pieces joined by single ";".
CBstr NormalizedMultiValue(const CBstr& text) {
  // " a ;; b" becomes "a;b". A text of nothing but separators, such as ";", becomes empty, and
  // PrepareFieldValue then treats it as blank in its required check.
  std::vector<CBstr> pieces;
  text.SplitByChar(u';', pieces);
  CBstr joined;
  for (const CBstr& piece : pieces) {
    const CBstr trimmed = Trimmed(piece);
    if (trimmed.IsEmpty()) continue;
    if (!joined.IsEmpty()) joined += u";";
    joined += trimmed;
  }
  return joined;
}

// A value held by reference replaced by the value it refers to, for the
// types clients pass by reference; a boolean becomes a 2-byte integer.
HRESULT Dereferenced(VARIANT* value) {
  if (!(value->vt & VT_BYREF)) return S_OK;
  const VARTYPE base = value->vt & ~VT_BYREF;
  if (base == VT_BOOL) {
    // The flag is read before vt and iVal are written, because pboolVal and iVal share the same
    // storage in the union. A null pointer counts as false; a true flag becomes -1.
    const VARIANT_BOOL flag = value->pboolVal ? *value->pboolVal : VARIANT_FALSE;
    value->vt = VT_I2;
    value->iVal = flag;
    return S_OK;
  }
  switch (base) {
    case VT_I2: case VT_I4: case VT_INT: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_VARIANT: {
      VARIANT copy;
      VariantInit(&copy);
      // The copy is made first, so a failure leaves the value untouched. Clearing a by-reference
      // value does not free what it points to, and the plain assignment then hands the copy's
      // ownership to the value, so the copy must not be cleared.
      const HRESULT hr = VariantCopyInd(&copy, value);
      if (FAILED(hr)) return hr;
      VariantClear(value);
      *value = copy;
      return S_OK;
    }
    default:
      return S_OK;
  }
}

}  // namespace

HRESULT PrepareFieldValue(CSystemFields& fields, const CBstr& column, VARIANT* value, CBstr& text,
                          bool requiredCheck, LONG rootOverride, const CRemApiLinkXPtr& connection,
                          bool blankAllowed) {
  if (!value) return E_POINTER;
  text = WithoutTrailingBlanks(CBstr(*value));
  if (IsMultiValueField(fields, column) && !text.IsBlank()) text = NormalizedMultiValue(text);
  // A column without this property gets its text as formed so far, with no required check and no
  // conversion.
  if (fields.GetFieldProperty(column, CBstr(u"SF_COLUMN_NAME")).IsEmpty()) return S_OK;
  if (text.IsBlank()) {
    if (!requiredCheck) return S_OK;
    // With blankAllowed the blank text still goes on through the conversion, unlike that of a
    // field that is not required.
    if (!blankAllowed) return Global::MakeQvError(kRequiredCode, kRequiredMessage, GUID_NULL, GUID_NULL);
  }
  const HRESULT hr = Dereferenced(value);
  if (FAILED(hr)) return hr;
  // Both flags are set: a value put by a client gets the list and tree checks and the strict
  // reading.
  return ConvertValueToText(fields, column, value, text, true, rootOverride, connection, true);
}
