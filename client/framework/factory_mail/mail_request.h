#pragma once
// The records a factory sends for a selection of its items: the mail
// request (MailEntity) and the link records of the defect-link factories
// (PostLink). Both only append to a record the caller owns; neither takes a
// lock, calls the server or keeps state.
#include <functional>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/factory_mail.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

struct FactoryMailArgs {
  CBstr sendTo;
  CBstr sendCc;
  CBstr subject;
  CBstr comment;
  const VARIANT* items = nullptr;  // only a text (VT_BSTR) reaches the request, as its FILTER
  LONG option = 0;
};

// Reads the connection's async-mail choice; a failure is returned as it is.
using AsyncMailReader = std::function<HRESULT(bool& enabled)>;

// Appends the mail request of a table's items to request: Type, SendTo,
// SendCc, FILTER (Items a text only), Subject, Comment, the words of the
// option bits with SingleMail among them, ASYNC_MAIL_ENABLED. Mail goes for
// every table: the server composes it from the option words that fit the
// items (models and components have words of their own). The result is the
// reader's: on a failure ASYNC_MAIL_ENABLED is missing and the request is
// not to be sent.
HRESULT BuildFactoryMail(const CBstr& table, const FactoryMailArgs& args, const AsyncMailReader& asyncMail,
                         CFrec& request);

// Appends one NEW_VALUES record linking a defect to the link factory's
// owner and ends the request's current record, so that n calls leave n
// records. A link between two defects carries the larger id as the linked
// entity, whichever of them owns the factory.
void BuildLinkPayload(LONG ownerId, const CBstr& ownerTable, LONG defectId, CFrec& request);
