/*
 * Turns an automation object's post steps into calls on its entity, converting BSTR arguments on
 * the way in and texts on the way out. An out pointer is checked and cleared before the entity is
 * looked at, so a caller finds null there after a failure. A returned BSTR belongs to the caller.
 */
#include "client/framework/entity_object/post_steps_face.h"

namespace post_steps {

HRESULT BeforePost(CQvBaseField* entity, BSTR inRecord, BSTR* record, IDispatch* wrapper, LONG flag) {
  if (!record) return E_POINTER;
  *record = nullptr;
  if (!entity) return E_UNEXPECTED;
  CBstr text;
  const HRESULT hr = entity->_BeforePost_(CBstr(inRecord), text, wrapper, flag);
  // An empty text leaves the record null, so S_FALSE with nothing to send differs from S_FALSE
  // with an unlock request.
  if (SUCCEEDED(hr) && !text.IsEmpty()) *record = text.AllocSysString();
  return hr;
}

HRESULT BuildPostRecord(CQvBaseField* entity, BSTR records, BSTR* appended) {
  if (!appended) return E_POINTER;
  *appended = nullptr;
  if (!entity) return E_UNEXPECTED;
  CFrec text;
  text.SetText(CBstr(records));
  const HRESULT hr = entity->BuildPostRecord(text);
  if (SUCCEEDED(hr)) *appended = text.GetText().AllocSysString();
  return hr;
}

HRESULT DoPost(CQvBaseField* entity, BSTR record, BSTR* answer, LONG flag) {
  if (!answer) return E_POINTER;
  *answer = nullptr;
  if (!entity) return E_UNEXPECTED;
  CBstr text;
  const HRESULT hr = entity->_DoPost_(CBstr(record), text, flag);
  if (SUCCEEDED(hr)) *answer = text.AllocSysString();
  return hr;
}

HRESULT AfterPost(CQvBaseField* entity, BSTR answer, IDispatch* wrapper, LONG flag) {
  if (!entity) return E_UNEXPECTED;
  return entity->AfterPostFromList(CBstr(answer), wrapper, flag);
}

}  // namespace post_steps
