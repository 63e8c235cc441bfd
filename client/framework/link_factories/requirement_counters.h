#pragma once
// The counters of requirements a link's or a trace's removal changed: the
// server's answer carries MORE_INFO, one record per requirement with REQID
// and the new count; each requirement's cached object is told the count,
// so that it need not be read again.
#include <string_view>

#include "client/core/records/frec.h"
#include "client/framework/factory/base_factory.h"

// Tells the objects registered under each requirement's key (type REQ, id
// REQID, the session's domain and project) the event with the counter's
// value as its text. The first refusal of a subscriber ends the walk and
// is returned.
HRESULT TellRequirementCounters(CBaseFactory& factory, const CFrec& answer, std::u16string_view counter, LONG event);
