/*
 * Sends an entity's finished post record or mail request through the server object, and answers
 * two questions about the session. The server reports failure by throwing ComError; each method
 * catches it and returns an HRESULT, or an empty text for the user group.
 */
#include "client/core/errors/global_errors.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/entity_server/entity_post_and_mail.h"
#include "client/idl/entity_base.h"
#include "platform/errors/com_error.h"

HRESULT CEntityPostAndMail::SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer) {
  answer = CBstr();
  // The entity's lock is held until the server has answered; SendMail takes no lock.
  const qv::sys::CriticalSectionLock guard(entity.EntityLock());
  try {
    server_.Post(record, answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, entity.TypeInfo().typeGuid, IID_IBaseField);
  }
  return S_OK;
}

HRESULT CEntityPostAndMail::SendMail(CQvBaseField& entity, const CBstr& request) {
  try {
    CBstr answer;
    server_.Mail(request, answer);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, entity.TypeInfo().typeGuid, IID_IBaseField);
  }
  return S_OK;
}

CBstr CEntityPostAndMail::UserGroup() {
  try {
    return server_.UserGroup();
  } catch (const qv::ComError&) {
    return CBstr();
  }
}

HRESULT CEntityPostAndMail::AsyncMailEnabled(bool& enabled) {
  enabled = false;
  try {
    enabled = server_.AsyncMailEnabled();
  } catch (const qv::ComError& error) {
    return error.Error();
  }
  return S_OK;
}
