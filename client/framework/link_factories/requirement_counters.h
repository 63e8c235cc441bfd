#pragma once
// The counters of requirements a link's or a trace's removal changed: the
// server's answer carries MORE_INFO, one record per requirement with REQID
// and the new count; each requirement's cached object is told the count,
// so that it need not be read again.
#include <string_view>

#include "client/core/text/cbstr.h"
#include "platform/errors/com_error.h"

#include "client/core/records/frec.h"
#include "client/framework/factory/base_factory.h"

// Tells the objects registered under each requirement's key (type REQ, id
// REQID, the session's domain and project) the event with the counter's
// value as its text. The first refusal of a subscriber ends the walk and
// is returned.
HRESULT TellRequirementCounters(CBaseFactory& factory, const CFrec& answer, std::u16string_view counter, LONG event);

// The same for an answer an entity had of its own post (a link's or a
// trace's), told through the project the link has open: the answer's
// first record carries MORE_INFO. Called with no lock of the entity held.
// 5010 when the link has no project open.
HRESULT TellRequirementCountersOfAnswer(const CRemApiLinkXPtr& link, const CBstr& answer, std::u16string_view counter,
                                        LONG event);

// Sends a link's or a trace's removal with the ids added to the request
// (send: the table's own server call) and leaves the server's answer in the
// request, where AfterRemoveItems reads the counters. An exception on the
// way is the factory's error.
template <class Send>
HRESULT SendCountedRemoval(CBaseFactory& factory, const CBstr& ids, CFrec& request, Send send) {
  try {
    request.Add(u"IDS", ids);
    CBstr answer;
    const HRESULT hr = send(request, answer);
    if (FAILED(hr)) return hr;
    request.SetText(answer);
    request.ReadRecord();
    return S_OK;
  } catch (const qv::ComError& error) {
    return factory.Fail(error);
  } catch (...) {
    return factory.Fail(5000, u"Unknown error");
  }
}
