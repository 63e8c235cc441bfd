// The server's side of the baselines' own requests, from the project
// store's BASELINES rows and the contents a test gives them.
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

// The sum is 0x80041F4C as an unsigned number. The cast through int turns it into -2147213492
// before it is widened; widening the unsigned value directly would give the positive 2147753804.
constexpr long long kCaptureRefusedError = static_cast<long long>(static_cast<int>(0x80040000u + 8012));

}  // namespace

// Sets the flag that makes CheckBaselineNamed start to check, then registers the two handlers. The
// handlers keep this, so the object must live as long as the gateway may call them.
void EntityRequests::ServeBaselines(Gateway& gateway) {
  {
    const std::lock_guard guard(lock_);
    baselinesServed_ = true;
  }
  gateway.Handle(u"CaptureBaseline", [this](const GatewayRequest& r) { return CaptureBaseline(r); });
  gateway.Handle(u"GetBaselineIds", [this](const GatewayRequest& r) { return BaselineIds(r); });
}

// The baseline's id is not checked here. BaselineIds looks for its row at each request, so
// contents may be given before the baseline exists. They are answered in the order they were
// added.
void EntityRequests::AddBaselineContent(long long baselineId, const std::u16string& table, long long entityId,
                                        long version) {
  const std::lock_guard guard(lock_);
  baselineContents_.push_back({baselineId, table, entityId, version});
}

void EntityRequests::SetCapturePermitted(bool permitted) {
  const std::lock_guard guard(lock_);
  capturePermitted_ = permitted;
}

// Passes a record without BASELINE_ID, and passes every record until ServeBaselines has run. It
// takes no lock although it reads the flag and the store, so the caller has to hold lock_.
void EntityRequests::CheckBaselineNamed(const CFrec& asked) {
  if (!baselinesServed_ || !asked.Exists(u"BASELINE_ID")) return;
  if (!store_.HasRow(u"BASELINES", IdOf(asked.Get(u"BASELINE_ID")))) throw NotFound("no such baseline");
}

Reply EntityRequests::CaptureBaseline(const GatewayRequest& request) {
  // The permission is copied in a scope of its own, so the guard has let go of lock_ before the
  // same lock is handed to Serve.
  bool permitted = true;
  {
    const std::lock_guard guard(lock_);
    permitted = capturePermitted_;
  }
  if (!permitted) {
    return Answer::Error(kCaptureRefusedError, u"You do not have the required permissions to execute this action.");
  }
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long id = IdOf(asked.Get(u"BL_ID"));
    if (!store_.HasRow(u"BASELINES", id)) throw NotFound("no such baseline");
    CFrec answer;
    // An asynchronous capture leaves the row in state 1 and answers the next task's id. Otherwise
    // the row goes straight to state 3 and the answer is an empty record.
    if (asked.Get(u"ASYNCHRONOUS") == u"Y") {
      store_.Update(u"BASELINES", id, u"BL_CAPTURE_STATE", u"1");
      answer.Add(u"TASK_ID", Decimal(nextTaskId_++));
    } else {
      store_.Update(u"BASELINES", id, u"BL_CAPTURE_STATE", u"3");
    }
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::BaselineIds(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = asked.Get(u"TABLE_NAME").Str();
    const long long entity = IdOf(asked.Get(u"ID"));
    const bool versioned = asked.Exists(u"VERSION_NUMBER");
    // The -1 is never compared, because the loop looks at the version only when the request has
    // VERSION_NUMBER. Without it, every version of the entity matches.
    const long version = versioned ? static_cast<long>(IdOf(asked.Get(u"VERSION_NUMBER"))) : -1;
    std::u16string ids;
    for (const BaselineContent& content : baselineContents_) {
      if (content.table != table || content.entity != entity) continue;
      if (versioned && content.version != version) continue;
      if (!store_.HasRow(u"BASELINES", content.baseline)) continue;
      ids += (ids.empty() ? u"" : u",") + Decimal(content.baseline);
    }
    CFrec answer;
    answer.Add(u"BASELINES_IDS", CBstr(ids));
    return Answer().Text(answer.WriteText().Str());
  });
}

}  // namespace qv::gateway
