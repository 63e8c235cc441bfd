#pragma once
// What the alert objects ask of the server and of the project: the alert
// operations through the link (a failure is raised as the server's COM
// error, qv::ComError), the session's user, the project's kept alert
// manager and the open object of an alert's entity.
#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "transport/idl/server_api.h"

namespace qv::alerts {

using AlertOperation = HRESULT (IQvServerApi4::*)(BSTR request, BSTR* answer);

// One of PostAlert, GetAlertValue, GetAlertValueByUser and DeleteAlert.
CBstr AlertCall(const CRemApiLinkXPtr& link, AlertOperation operation, const CBstr& request);

// The logged-in user's name; empty without a session.
CBstr SessionUserName(const CRemApiLinkXPtr& link);

// Drops the project's kept alert manager, so that the next one loads
// afresh. Takes the project store's lock: never called under an alert
// list's lock.
void ReleaseKeptAlertManager(const CRemApiLinkXPtr& link);

// S_OK when the user may delete alerts (the customization's permissions
// on the table ALERT); their refusal as it is.
HRESULT CheckCanRemoveAlerts(const CRemApiLinkXPtr& link);

// Tells the open object of the entity (its type number and key text) the
// event with the text; S_FALSE when no object is open, else its answer.
HRESULT NotifyAlertEntity(const CRemApiLinkXPtr& link, LONG typeCode, const CBstr& key, LONG event,
                          const CBstr& text);

}  // namespace qv::alerts
