/*
 * Maps the two accepted spellings of a three-valued argument onto 0, 1 and 2.
 */
#include "client/core/values/enum_param.h"

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"

HRESULT NormalizeEnumParam(LONG value, LONG* normalized) {
  LONG result = 0;
  switch (value) {
    case 0:
    case 4: result = 0; break;
    case 1:
    case 8: result = 1; break;
    case 2:
    case 16: result = 2; break;
    default: return Global::MakeQvError(QvOLE_INVALID_PARAM_ENUM, 217u, GUID_NULL, GUID_NULL);
  }
  // Tested after the value, so a bad value raises its error even with a null pointer.
  if (!normalized) return E_POINTER;
  *normalized = result;
  return S_OK;
}
