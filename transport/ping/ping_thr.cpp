/*
 * Pings the server until the session is found gone or the thread is stopped. Each pass of Execute
 * calls Ping, which checks for a proxy time-out and for inactivity, sends the request and reads
 * the answer; a result of 0 leads to a wait and the next pass, another code goes to the client
 * through DoOnError. Messages and failures are queued on invoker_. Other threads reach this one
 * through the atomic settings and through Stop, whose event is polled between steps and ends the
 * waits.
 */
#include "transport/ping/ping_thr.h"

#include <algorithm>

#include "platform/system/clock.h"
#include "platform/system/event.h"
#include "platform/system/last_error.h"
#include "platform/system/wait.h"
#include "shared/log/transport_log.h"
#include "shared/settings/product_settings.h"
#include "transport/errors/transport_errors.h"
#include "transport/http/adv_win_http.h"
#include "transport/http/http_log.h"
#include "transport/link/request_guid.h"
#include "transport/ping/keep_alive_time.h"
#include "transport/settings/transport_settings.h"
#include "transport/settings/yes_no.h"
#include "transport/wire/web_params.h"

namespace qv::transport {
namespace {


// Starts from a copy of the login's metadata, so that whatever identifies the session goes with
// the ping; only the fields set here differ.
TRequestMetadata PingMetadata(const TRequestMetadata& login) {
  TRequestMetadata metadata = login;
  metadata.FunctionName = u"PingToServer";
  metadata.SequenceNumber = 0;
  metadata.ForceSecurePort = false;
  return metadata;
}

// Text for the base's constructor, without an idle time. SendPingRequest builds a new one for each
// ping.
std::u16string InitialRequest(const TRequestMetadata& login) {
  return QvWebParamsString::BuildRequestText(PingMetadata(login), {}, {InvokeValue::OfKind(kWideTextKind)});
}

std::int64_t Tick() { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace

// An interval of 0 or less becomes 290000 ms, which is 4 minutes 50 seconds. Idle time counts from
// construction until SetLastActionTickCount is called. `client` is moved from only in the last
// initializer, after the base has been given it.
TPingThr::TPingThr(VuvazadObjectPtr client, const TRequestMetadata& loginMetadata, std::u16string url,
                   std::int64_t onlyPingTimeout, std::int64_t pingInterval,
                   TAsyncInvoker::FailureReport reportFailure)
    : TGeneralHttpThr("TPingThr", client, nullptr, kDefaultRequestOptions, PingMetadata(loginMetadata),
                      InitialRequest(loginMetadata), std::move(url), /*manualResetProgressEvent=*/true),
      pingInterval_(pingInterval > 0 ? pingInterval : kDefaultPingInterval),
      onlyPingTimeout_(onlyPingTimeout),
      pingMetadata_(PingMetadata(loginMetadata)),
      lastActionTickCount_(static_cast<std::uint64_t>(Tick())),
      forceDisconnectByInactivity_(
          IsYes(shared::ReadProductRegValue(settings::kSection, settings::kForceDisconnectByInactivity, u"N"))),
      invoker_(std::move(client), std::move(reportFailure)) {
  SetKeepConnection(false);
}

// Done here rather than left to the base's destructor: Execute uses members of this class, which
// are gone by the time the base is destroyed.
TPingThr::~TPingThr() {
  Stop();
  Finish();
}

void TPingThr::SetKeepConnection(bool value) {
  const bool old = keepConnection_.exchange(value);
  Log(u"SetKeepConnection NewValue = " + LogBool(value) + u", OldValue = " + LogBool(old));
}

void TPingThr::SetLastActionTickCount(std::uint64_t tickCount) {
  const std::uint64_t old = lastActionTickCount_.exchange(tickCount);
  Log(u"SetLastActionTickCount NewValue = " + LogNumber(static_cast<std::int64_t>(tickCount)) + u", OldValue = " +
      LogNumber(static_cast<std::int64_t>(old)));
}

void TPingThr::Stop() {
  // Set before the abort, so that the send loop finds the cancellation when Run comes back and
  // does not send again.
  SignalProgressEvent();
  Cancel();
}

// True means cancelled, false that the time ran out; 0 ms only polls. A failed wait throws instead
// of counting as a time-out, which would make WaitForNextPing spin until its deadline.
bool TPingThr::WaitForCancellation(DWORD ms) {
  if (terminated_) return true;
  const DWORD result = WaitForSingleObject(ProgressEvent(), ms);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return true;
  if (result == WAIT_TIMEOUT) return false;
  if (result == WAIT_FAILED) throw Exception("Communication event error " + std::to_string(GetLastError()) + ".");
  throw Exception("Unknown waiting result " + std::to_string(result) + ". Last OS error is " +
                  std::to_string(GetLastError()) + ".");
}

bool TPingThr::ShouldCancel() { return WaitForCancellation(0); }

bool TPingThr::WaitForNextPing(std::int64_t ms) {
  Log(u"WaitForNextPing Wait for " + LogNumber(ms) + u" msec. Default wait segment time is " +
      LogNumber(kDefaultWaitSegment) + u" msec.");
  // The wait runs towards a fixed deadline, so time spent between segments does not lengthen it:
  // 25000 ms is waited as about 10000, 10000 and 5000.
  const std::int64_t deadline = SaturatingAdd(Tick(), ms);
  for (;;) {
    // The clock may pass the deadline after the check at the loop's end. Without the floor at 0, a
    // remainder of -1 would become INFINITE as a DWORD.
    const std::int64_t remaining = std::max<std::int64_t>(deadline - Tick(), 0);
    const DWORD segment = static_cast<DWORD>(std::min<std::int64_t>(remaining, kDefaultWaitSegment));
    if (WaitForCancellation(segment)) {
      Log(u"WaitForNextPing Result = False");
      return false;
    }
    if (Tick() >= deadline) break;
  }
  Log(u"WaitForNextPing Result = True");
  return true;
}

void TPingThr::Execute() {
  try {
    HRESULT result = 0;
    while (result == 0 && !ShouldCancel()) {
      Log(u"New iteration");
      int sends = 0;
      result = Ping(sends);
      if (result == 0 && !ShouldCancel()) {
        // More than kMaxSends means the send loop used up its attempts: a count of 10 still waits
        // the normal interval, 11 waits 10000 ms.
        const std::int64_t wait = sends <= kMaxSends ? pingInterval_ : kWaitAfterManySends;
        Log(u"Waiting for " + LogNumber(wait) + u" ms.");
        if (!WaitForNextPing(wait)) {
          Log(u"Break ping.");
          break;
        }
        Log(u"End of iteration.");
      }
    }
    // Cancellation between pings leaves the result at 0, so the client gets no failure callback
    // for it.
    if (result != 0) {
      Log(u"Disconnecting due error " + LogHex8(result));
      DoOnError(result);
    } else {
      Log(u"Disconnecting");
    }
  } catch (const std::exception& failure) {
    LogError(u"PingThread: failed - " + LogText(failure.what()));
  }
}

bool TPingThr::ShouldDisconnectByInactivity() {
  // Each flag is read once, so that the decision and the log line agree even if another thread
  // changes it meanwhile.
  const bool force = forceDisconnectByInactivity_;
  const bool keep = keepConnection_;
  // Forcing overrides both the keep flag and the test for a time-out above 1, but not the
  // comparison below. With a time-out of 600000, an idle time of 600000 keeps the session and
  // 600001 ends it.
  const bool allowed = force || (onlyPingTimeout_ > 1 && !keep);
  std::u16string line = u"ShouldDisconnectByInactivity ForceDisconnectByInactivity = " + LogBool(force) +
                        u", OnlyPingTimeout = " + LogNumber(onlyPingTimeout_) + u", KeepConnection = " + LogBool(keep) +
                        u" | canDisconnectByInactivity = " + LogBool(allowed);
  bool result = false;
  if (allowed) {
    const std::int64_t now = Tick();
    const std::int64_t last = static_cast<std::int64_t>(lastActionTickCount_.load());
    const std::int64_t idle = now - last;
    result = idle > onlyPingTimeout_;
    line += u" | CurrTickCount = " + LogNumber(now) + u", LastActionTickCount = " + LogNumber(last) +
            u", inactivityTicks = " + LogNumber(idle);
  }
  Log(line + u" | Result = " + LogBool(result));
  return result;
}

HRESULT TPingThr::Ping(int& sends) {
  sends = 0;
  if (IsKeyToDisconnectByProxyTimeout()) {
    Log(u"Precheck: Should be disconnected due proxy timeout");
    return kProxyTimeoutCode;
  }
  if (ShouldDisconnectByInactivity()) {
    Log(u"Precheck: Should be disconnected due inactivity");
    return kDisconnectedByAdminCode;
  }
  if (SendPingRequest(sends)) {
    Log(u"Server response = " + GetAnswer());
    const HRESULT code = ReadServerResponse();
    if (code != 0) {
      Log(u"Should be disconnected because of error " + LogHex8(code));
      return code;
    }
  } else {
    // A ping that got no valid answer does not end the session by itself. Only the access-denied
    // code does; after other errors the method can still return 0, and Execute pings again later.
    SetAnswer(u"");
    DWORD lastError;
    {
      std::lock_guard lock(httpMutex_);
      lastError = http_->LastError();
    }
    if (static_cast<HRESULT>(lastError) == kZrnAccessDeniedCode) {
      Log(u"Should be disconnected because of error " + LogHex8(kZrnAccessDeniedCode));
      return kZrnAccessDeniedCode;
    }
  }
  // Asked a second time because the exchange just made may have changed the answer.
  if (IsKeyToDisconnectByProxyTimeout()) {
    Log(u"Postcheck: Should be disconnected due proxy timeout");
    return kProxyTimeoutCode;
  }
  return 0;
}

bool TPingThr::SendPingRequest(int& sends) {
  try {
    Log(u"Preparing ping request...");
    // The GUID and the idle time are set here once per ping, ahead of the send loop, not once per
    // attempt.
    pingMetadata_.RequestGuid = NewRequestGuid();
    const std::int64_t idle = Tick() - static_cast<std::int64_t>(lastActionTickCount_.load());
    const std::u16string text = QvWebParamsString::BuildRequestText(pingMetadata_, {InvokeValue::Int64(idle)},
                                                                    {InvokeValue::OfKind(kWideTextKind)});
    reader_.Clear();
    reader_.ClearParameters();
    reader_.SetKind(PacketKind::kNone);
    // The send loop repeats only while the size is still -1, so a ping whose answer has begun to
    // be read is not sent again.
    reader_.SetSize(-1);
    packetDone_ = false;
    SetAnswer(u"");
    sends = 1;
    InitHttpComponent();
    passBody_ = text;
    SetRequestBody(text);
    SetMethod();
    state_ = ConnectionState::kDone;
    inProgress_ = true;
    while (sends <= kMaxSends && reader_.Size() == -1 && !ShouldCancel()) {
      if (Run() == 0) break;
      DWORD lastError;
      {
        std::lock_guard lock(httpMutex_);
        lastError = http_->LastError();
      }
      Log(u"Ping send failed, HTTP status " + LogNumber(ResponseStatus()));
      if (static_cast<HRESULT>(lastError) == kZrnAccessDeniedCode) {
        Log(u"Ping refused: QvAPI_DISCONNECTED_BY_ZRN_SERVER");
        // Makes ShouldCancel true, which skips WaitForResult below. The false result then leads
        // Ping to read the same last error and return the access-denied code, which Execute still
        // reports.
        SignalProgressEvent();
        break;
      }
      RetrySend(sends);
    }
    bool result = false;
    if (!ShouldCancel()) {
      Log(u"Waiting for result");
      result = WaitForResult();
    }
    if (result)
      Log(u"Result recieved");
    else
      LogError(u"Failed waiting for server answer.");
    Log(u"Server pinged.");
    return result;
  } catch (const std::exception& failure) {
    LogError(u"SendPingRequest Failed " + LogText(failure.what()));
    return false;
  }
}

// Needs three things at once: the exchange is over, the signature held and the last packet was the
// final one. Otherwise the answer is cleared, so that no part of it is read later.
bool TPingThr::WaitForResult() {
  // The component works synchronously: when Run has come back, the exchange
  // either completed or never will; its own time-out bounded it.
  if (!inProgress_ && !SignatureFailed() && reader_.Kind() == PacketKind::kFinal) {
    Log(u"WaitForResult Finished");
    return true;
  }
  // An answer whose signature does not match is not the server's.
  SetAnswer(u"");
  inProgress_ = false;
  Log(u"WaitForResult Failed");
  return false;
}

HRESULT TPingThr::ReadServerResponse() {
  HRESULT code = 0;
  try {
    const std::u16string answer = GetAnswer();
    if (answer == u"-401") {
      // The single-sign-on service no longer knows the session: it is lost.
      Log(u"ReadServerResponse: the session was refused by the single-sign-on service");
      SetAnswer(u"");
      return kZrnAccessDeniedCode;
    }
    // An empty answer counts as success and posts nothing. An answer with code 0 but no text
    // result still posts an empty message.
    if (!answer.empty()) {
      std::u16string report;
      TVuvazadErrorInfo error;
      TArrayOfVariant results;
      QvWebParamsString::ProcessServerAnswer(answer, {InvokeValue::OfKind(kWideTextKind)}, false, report, error,
                                             results);
      code = error.ErrorCode;
      Log(u"ReadServerResponse ResultCode = " + LogHex8(code) + u" (" + error.ErrorText + u")");
      std::u16string output;
      // A null BSTR is a valid empty string, but assigning a null pointer to `output` would be
      // undefined.
      if (!results.empty() && results[0].Type() == VT_BSTR && results[0].Ref().bstrVal)
        output = results[0].Ref().bstrVal;
      if (code == kDisconnectedByAdminCode)
        Log(u"Disconnected by server");
      else if (code != 0)
        SetAnswer(output);
      else
        invoker_.PostMessage(output);
    }
  } catch (const std::exception& failure) {
    SetAnswer(u"");
    LogError(u"ReadServerResponse failed: " + LogText(failure.what()));
    // Any value but 0 ends the loop in Execute, so an answer that cannot be processed ends the
    // pinging and the client receives code 1.
    code = 1;
  }
  return code;
}

void TPingThr::DoOnError(HRESULT code) {
  try {
    Log(u"Disconnecting. ErrorCode = " + LogHex8(code));
    if (code == kDisconnectedByAdminCode) LogError(LogText(messages::kSessionDisconnected));
    Log(u"ClientObject.DoFuncFailure(ErrCode = " + LogHex8(code) + u")");
    // Only queues the code; the callback runs on the invoker's worker, possibly after Execute has
    // returned.
    invoker_.PostError(code);
  } catch (const std::exception& failure) {
    LogError(u"DoOnError " + LogText(failure.what()));
  }
}

}  // namespace qv::transport
