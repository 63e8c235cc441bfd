/*
 * Runs the load and save sequence around the steps a derived record supplies, and turns a ComError
 * thrown by them into a result code.
 */
#include "client/entities/requirements/rbt_fields/frec_field.h"

#include "client/core/errors/global_errors.h"
#include "platform/errors/com_error.h"

namespace qv::requirements {

HRESULT CFrecField::Load(bool fromDefaults) {
  try {
    // Reset before any step can fail, so after a broken load Save refuses instead of writing
    // half-read values over the column.
    loaded_ = false;
    HRESULT hr = BeforeLoad();
    if (FAILED(hr)) return hr;
    Clear();
    if (!fromDefaults) {
      CBstr text;
      if (FAILED(hr = owner_.ReadColumn(column_, text))) return hr;
      hr = text.IsEmpty() ? LoadDefaults() : Parse(text);
    } else {
      hr = LoadDefaults();
    }
    if (FAILED(hr)) return hr;
    loaded_ = true;
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
}

HRESULT CFrecField::Save() {
  if (!loaded_) return E_FAIL;
  try {
    CBstr text;
    const HRESULT hr = ToText(text);
    if (FAILED(hr)) return hr;
    return owner_.WriteColumn(column_, text);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
}

}  // namespace qv::requirements
