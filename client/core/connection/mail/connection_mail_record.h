#pragma once
// The request record of the connection's mail members: what the server's
// mail operations read, item by item and in this order.
#include "client/core/text/cbstr.h"
#include "client/core/records/frec.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

// Option bit: the server mails the owner when asynchronous sending fails.
inline constexpr LONG QvMAIL_SEND_TO_OWNER_ON_ASYNC_FAIL = 0x4000;

struct CMailRequest {
  CBstr to;
  CBstr cc;
  // Already resolved: the caller's sender, or the logged-in user.
  CBstr from;
  CBstr subject;
  CBstr message;
  LONG option = 0;
  VARIANT_BOOL asyncMailEnabled = VARIANT_FALSE;
};

// The attachment record: one item per element of an array of VARIANTs
// (also passed by reference), named by the element's index counted from
// the array's lower bound and valued by the element as text. Anything that
// is not such an array, and an array without elements, gives an empty
// record. E_POINTER for a null reference; 5103 for a count that cannot be
// an array's; the conversion's failure for an element with no text form.
HRESULT BuildMailAttachmentRecord(const VARIANT& attachments, CBstr& recordText);

// TO, CC, FROM, SUBJECT, MESSAGE, ATTACHMENT, ASYNC_MAIL_ENABLED and, for
// the option bit, SEND_TO_OWNER_ON_ASYNC_FAIL. The caller appends FORMAT
// where the server wants one.
HRESULT BuildMailRecord(const CMailRequest& request, const VARIANT& attachments, CFrec& record);
