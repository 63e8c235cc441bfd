#pragma once
// The post and mail members of an entity's services over the server
// (IEntityServer): the factory's services hand SendPost, SendMail,
// UserGroup and AsyncMailEnabled on to one of these, made for the
// factory's table. The entity builds its post record and its mail request
// itself (CQvBaseField::PostEx, Mail); this sends them.
#include "client/core/text/cbstr.h"
#include "client/framework/entity_object/entity_server.h"
#include "platform/automation/hresult.h"

class CQvBaseField;

class CEntityPostAndMail {
 public:
  // server outlives this object.
  explicit CEntityPostAndMail(IEntityServer& server) : server_(server) {}

  // The record with the table's post call (the entity's own, or a list's
  // records, which the list's first item sends). A failure is the entity
  // type's error with the server's code and text. Each entity the post
  // changed drops the record waiting for it in the data cache as it applies
  // its answer.
  HRESULT SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer);
  // The request with MailEntity; the answer is not used.
  HRESULT SendMail(CQvBaseField& entity, const CBstr& request);
  // Empty when the session cannot be asked.
  CBstr UserGroup();
  HRESULT AsyncMailEnabled(bool& enabled);

 private:
  IEntityServer& server_;
};
