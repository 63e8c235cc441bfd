/*
 * Reads a baseline root's obsolete mark from its text column; the result is cleared first, so a
 * failed read leaves it false.
 */
#include "client/entities/libraries/baseline_roots/baseline_root.h"

HRESULT CBaselineRoot::get_IsObsolete(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsObsolete", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"BLR_IS_OBSOLETE"), text);
  if (FAILED(hr)) return hr;
  if (text.EqualsNoCase(CBstr(u"Y"))) *pVal = VARIANT_TRUE;
  return S_OK;
}
