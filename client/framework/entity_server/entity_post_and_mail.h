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

  // The record with the table's post call. After a POST the entity's
  // record waiting in the data cache is dropped, being older than the
  // server's row now. A failure is the entity type's error with the
  // server's code and text.
  HRESULT SendPost(CQvBaseField& entity, const CBstr& record, CBstr& answer);
  // The request with MailEntity; the answer is not used.
  HRESULT SendMail(CQvBaseField& entity, const CBstr& request);
  // Empty when the session cannot be asked.
  CBstr UserGroup();
  HRESULT AsyncMailEnabled(bool& enabled);

 private:
  IEntityServer& server_;
};
