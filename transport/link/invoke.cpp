// The request pipeline of the server link: one call, one request run on
// the link's thread while the caller waits on its own, reporting progress;
// or, when nobody is to be told of it, run by the caller itself.
#include <utility>

#include "platform/system/clock.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "transport/http/adv_win_http.h"
#include "transport/http/http_log.h"
#include "transport/link/request_guid.h"
#include "transport/link/result_text.h"
#include "transport/link/vuvazad_com_object.h"
#include "transport/ping/keep_alive_time.h"
#include "transport/ping/ping_thr.h"
#include "transport/stats/call_progress.h"
#include "transport/wire/secret_answers.h"
#include "transport/wire/web_params.h"

namespace qv::transport {
namespace {

void Log(std::u16string_view line) { shared::TransportLog().Log(line); }
void LogError(std::u16string_view line) { shared::TransportLog().LogError(line); }
// Lines built from several parts are made only for a log that writes.
bool Logging() { return shared::TransportLog().Enabled(); }

std::u16string_view ExecutionModeText(int mode) {
  switch (mode) {
    case 1:
      return u"INTERACTIVE";
    case 2:
      return u"NON_INTERACTIVE";
    default:
      return u"NOT_SPECIFIED";
  }
}

}  // namespace

TRequestMetadata TVuvAzadComObject::FillRequestMetadata(std::u16string_view functionName, bool compressed,
                                                        std::u16string_view timeoutName) {
  TRequestMetadata metadata;
  metadata.RequestGuid = NewRequestGuid();
  metadata.FunctionName = functionName;
  {
    std::lock_guard lock(identityMutex_);
    metadata.SessionId = sessionId_;
    metadata.SessionToken = sessionToken_;
    metadata.ProjectConnectionId = projectConnectionId_;
  }
  metadata.SequenceNumber = NextRequestNumber();
  metadata.AcceptCompressed = compressed;
  metadata.ForceSecurePort = false;
  {
    // One setting: the whole settings are not copied for it.
    std::lock_guard lock(propertiesMutex_);
    metadata.SecurePort = properties_.SecurePort;
  }
  metadata.TimeoutName = timeoutName;
  {
    std::lock_guard lock(certificateMutex_);
    metadata.ExecutionMode = ExecutionModeText(executionMode_);
  }
  return metadata;
}

void TVuvAzadComObject::CheckDisconnected() {
  const std::string message(messages::kSessionDisconnected);
  HRESULT code = 0;
  if (SessionId() == -1) {
    code = kNoSessionCode;
  } else if (disconnected_) {
    switch (disconnectCode_.load()) {
      case kDisconnectedByAdminCode:
        throw EDisconnectedByAdminError();
      case kProxyTimeoutCode:
        throw EProxyTimeoutError();
      case kZrnAccessDeniedCode:
        throw EZrnAccessDeniedError();
      default:
        code = disconnectCode_;
    }
  } else if (onlyPingTimeout_ > 0 && !keepConnection_) {
    const std::int64_t idle =
        static_cast<std::int64_t>(GetTickCount64()) - static_cast<std::int64_t>(lastActionTickCount_.load());
    if (idle > SaturatingAdd(pingInterval_, onlyPingTimeout_)) throw EDisconnectedByAdminError();
  }
  if (code != 0) {
    LogError(LogText(message));
    throw EOleException(message, code);
  }
}

void TVuvAzadComObject::PostData(std::u16string url, std::u16string requestText, const TRequestMetadata& metadata,
                                 THTTPThreadFactory* factory, TRequestOptions options) {
  THTTPThreadFactory plain;
  if (!factory) factory = &plain;
  ++requestCount_;
  RecordTestFile(u"Request" + LogNumber(requestCount_), requestText);
  const std::uint64_t tick = GetTickCount64();
  lastActionTickCount_ = tick;
  {
    std::lock_guard lock(threadMutex_);
    if (pingThread_) pingThread_->SetLastActionTickCount(tick);
  }
  Log(u"[TVuvAzadComObject.PostData]");
  {
    std::lock_guard lock(threadMutex_);
    posting_ = true;
    cancelPending_ = false;
  }
  std::shared_ptr<THttpThr> thread;
  try {
    if (factory == &plain && !SinksFollowRunningCalls()) {
      // Nobody is told of the request while it runs, so the caller, who
      // only waits for it, runs it itself: no hand-over to the link's
      // thread and back. A request reporter or a progress sink that
      // follows calls as they run wants events from the request's thread
      // and the waiting caller, so with one the request runs on the link's
      // thread.
      thread = std::make_shared<THttpThr>(shared_from_this(), Http(), options, metadata, std::move(requestText),
                                          std::move(url));
      thread->StartOnCaller();
    } else {
      thread = factory->CreateThread(shared_from_this(), Http(), options, metadata, std::move(requestText),
                                     std::move(url));
    }
  } catch (...) {
    std::lock_guard lock(threadMutex_);
    posting_ = false;
    throw;
  }
  SetRequestThread(thread);
  bool cancel;
  {
    std::lock_guard lock(threadMutex_);
    posting_ = false;
    cancel = std::exchange(cancelPending_, false);
  }
  if (cancel) thread->Cancel();
  std::lock_guard lock(propertiesMutex_);
  if (basicAuth_.mode == 1) {
    properties_.AddBasicAuthHeader = false;
    properties_.ForceAddBasicAuthHeader = false;
  }
}

void TVuvAzadComObject::WaitForRequest(std::u16string_view functionName, std::u16string& answer,
                                       bool reportEstimates) {
  answer.clear();
  const std::shared_ptr<THttpThr> thread = RequestThread();
  if (!thread) return;
  auto entry = statistics_.GetOrCreate(functionName);
  // Estimated here between the waits: a call needs no thread of its own
  // for its progress.
  TCallProgress progress(entry);
  if (thread->RunsOnCaller()) {
    DoOnServerProgress(progress.Percentage(), functionName, nullptr);
    thread->RunOnCaller();
    if (WaitForSingleObject(thread->CancelEvent(), 0) == WAIT_OBJECT_0) {
      answer = qv::text::Utf8ToUtf16(messages::kActionCanceled);
      progress.Finish();
      return;
    }
    answer = thread->TakeAnswer();
    progress.Finish();
    if (!entry->TimeBased) DoOnServerProgress(progress.Percentage(), functionName, nullptr);
    DoOnProgress(functionName, 100, 100, nullptr);
    return;
  }
  bool progressSeen = false;
  bool estimated = true;  // the first estimate is reported at once
  const HANDLE handles[] = {thread->Handle(), thread->ProgressEvent(), thread->CancelEvent()};
  for (;;) {
    if (estimated && (reportEstimates || !progressSeen))
      DoOnServerProgress(progress.Percentage(), functionName, nullptr);
    estimated = false;
    const DWORD result = WaitForMultipleObjects(3, handles, FALSE, progress.MsToNextTick());
    if (result == WAIT_TIMEOUT) {
      progress.Tick();
      estimated = true;
    } else if (result == WAIT_OBJECT_0) {
      answer = thread->TakeAnswer();
      progress.Finish();
      if (!entry->TimeBased) DoOnServerProgress(progress.Percentage(), functionName, nullptr);
      DoOnProgress(functionName, 100, 100, nullptr);
      return;
    } else if (result == WAIT_OBJECT_0 + 1) {
      thread->HoldPacketReading();
      progressSeen = true;
      const std::u16string text = thread->GetAnswer();
      DoOnServerProgress(progress.Percentage(), text, nullptr);
      thread->ReleasePacketReading();
    } else if (result == WAIT_OBJECT_0 + 2) {
      thread->Cancel();
      answer = qv::text::Utf8ToUtf16(messages::kActionCanceled);
      progress.Finish();
      return;
    } else {
      // A handle that cannot be waited on: end the request rather than spin.
      thread->Cancel();
      thread->WaitFor();
      progress.Finish();
      throw Exception("Waiting for the request failed");
    }
  }
}

void TVuvAzadComObject::CheckThreadResult() {
  const std::shared_ptr<THttpThr> thread = RequestThread();
  if (!thread) return;
  // The caller only reads the thread's results once it has ended (a
  // cancelled wait may come back first).
  thread->WaitFor();
  thread->RaiseKeptException();
  if (thread->SignatureFailed()) {
    std::u16string cookie;
    GetCookieFromStore(cookie);
    if (cookie.find(u"SMSESSION=LOGGEDOFF") != std::u16string::npos) {
      {
        std::lock_guard lock(disconnectMutex_);
        pendingDisconnectCode_ = kProxyTimeoutCode;
        DoOnDisconnected();
      }
      FreePingThread();
      throw EProxyTimeoutError();
    }
    std::u16string forbidden;
    if (thread->IsForbidden(forbidden))
      throw EDisconnectedError(kForbiddenCode, std::string(messages::kForbidden));
    throw EInvalidResponseError(thread->ReceivedText());
  }
  if (thread->Terminated()) throw ECancelRequestError();
  // A request whose answer is no UTF-8 text has not been answered by the
  // server we know.
  if (!thread->AnswerIsUtf8()) throw Exception(std::string(messages::kInvalidServerResponse));
}

void TVuvAzadComObject::CheckAnswerText(std::u16string& answer, std::u16string_view functionName) {
  // An answer that hands out a token is recorded as its length only: the
  // token is not yet known to the masker. Any other is read where it lies:
  // a copy would hold a large answer twice, recorded or not.
  if (AnswerCarriesSecret(functionName)) {
    RecordTestFile(std::u16string(functionName) + u"Response" + LogNumber(requestCount_),
                   u"answer of " + LogNumber(static_cast<std::int64_t>(answer.size())) + u" characters, not recorded");
  } else {
    RecordTestFile(std::u16string(functionName) + u"Response" + LogNumber(requestCount_), answer);
  }
  if (answer == u"-401") {
    DoFuncFailure(kZrnAccessDeniedCode, nullptr);
    FreePingThread();
    answer.clear();
    // The call itself fails too, with the code of the lost session, so that
    // its caller can log in again at once.
    throw EZrnAccessDeniedError();
  }
  if (functionName == u"QvapiInit" && (answer == u"-1" || answer.empty())) answer = u"-2";
  if (answer == u"-3") throw EOleSysError(std::string(messages::kServerNotAvailable), kNoSessionCode);
  if (answer == u"-1" || answer.empty()) throw EOleSysError(ServerDisconnectedMessage(functionName), kNoSessionCode);
}

void TVuvAzadComObject::ProcessAnswer(const TRequestMetadata& metadata, std::u16string answer, bool strict,
                                      TArrayOfVariant& results, const InvokeValues& outputs,
                                      std::u16string* firstText, bool mayHoldZero) {
  Log(u"Processing answer");
  CheckAnswerText(answer, metadata.FunctionName);
  std::u16string report;
  TVuvazadErrorInfo error;
  QvWebParamsString::ConsumeServerAnswer(std::move(answer), outputs, strict, report, error, results, firstText,
                                         mayHoldZero);
  ReportResponseReceived(metadata.RequestGuid, report);
  if (error.ErrorCode == kDisconnectedByAdminCode) {
    {
      std::lock_guard lock(disconnectMutex_);
      pendingDisconnectCode_ = kDisconnectedByAdminCode;
      DoOnDisconnected();
    }
    FreePingThread();
    throw EDisconnectedByAdminError();
  }
  RaiseVuvazadError(error);
}

void TVuvAzadComObject::PostAndReadAnswer(std::u16string url, std::u16string requestText,
                                          const TRequestMetadata& metadata, THTTPThreadFactory* factory,
                                          std::u16string_view functionName, bool strict, TArrayOfVariant& results,
                                          const InvokeValues& outputs, std::u16string* firstText) {
  PostData(std::move(url), std::move(requestText), metadata, factory);
  std::u16string answer;
  WaitForRequest(functionName, answer, false);
  CheckThreadResult();
  // The decoding found out whether the text holds a 0, so reading the
  // record need not pass over a large answer once more to find one.
  const std::shared_ptr<THttpThr> thread = RequestThread();
  ProcessAnswer(metadata, std::move(answer), strict, results, outputs, firstText,
                thread == nullptr || thread->AnswerMayHoldZero());
}

void TVuvAzadComObject::RunExchange(const std::function<void()>& exchange) {
  try {
    exchange();
  } catch (...) {
    SetRequestThread(nullptr);
    DoFuncSuccess(nullptr);
    throw;
  }
  SetRequestThread(nullptr);
  DoFuncSuccess(nullptr);
}

void TVuvAzadComObject::RethrowCallFailure(std::u16string_view functionName) {
  try {
    throw;
  } catch (const ECancelRequestError& failure) {
    Log(std::u16string(functionName) + u" Canceled Request:");
    throw EOleException(failure.what(), kCancelRequestCode);
  } catch (const EOleSysError& failure) {
    LogError(std::u16string(functionName) + u" failed: " + LogText(failure.what()));
    LogError(u"Error: " + LogNumber(failure.ErrorCode()) + u", Msg: " + LogText(failure.what()));
    throw;
  } catch (const std::exception& failure) {
    LogError(std::u16string(functionName) + u" failed: " + LogText(failure.what()));
    DoFuncFailure(0, nullptr);
    // Not swallowed: the caller must not take a failed exchange for an
    // answer without results.
    throw;
  }
}

void TVuvAzadComObject::Invoke(const InvokeValues& inputs, const InvokeValues& outputs,
                               std::u16string_view functionName, TArrayOfVariant& results, std::uint8_t flags,
                               THTTPThreadFactory* factory, std::u16string_view timeoutName) {
  InvokeCall(inputs, outputs, functionName, results, flags, factory, timeoutName, nullptr);
}

void TVuvAzadComObject::InvokeCall(const InvokeValues& inputs, const InvokeValues& outputs,
                                   std::u16string_view functionName, TArrayOfVariant& results, std::uint8_t flags,
                                   THTTPThreadFactory* factory, std::u16string_view timeoutName,
                                   std::u16string* firstText) {
  ObjectLock lock(*this);
  if (Logging()) Log(u"Invoke " + std::u16string(functionName));
  if (flags & kInvokeCheckSession) CheckDisconnected();
  bool compressed = false;
  if (flags & kInvokeAllowCompressed) {
    std::lock_guard properties(propertiesMutex_);
    compressed = properties_.AcceptCompressed;
  }
  const TRequestMetadata metadata = FillRequestMetadata(functionName, compressed, timeoutName);
  DoOnProgress(functionName, 1, 100, nullptr);
  try {
    RunExchange([&] {
      std::u16string text = QvWebParamsString::BuildRequestText(metadata, inputs, outputs);
      const std::u16string url = GetFunctionUrl(functionName);
      if (Logging()) {
        Log(u"SendRequest: " + std::u16string(functionName));
        Log(u"SendRequest - full URL: " + url);
      }
      PostAndReadAnswer(url + std::u16string(kTreatmentPath), std::move(text), metadata, factory, functionName, false,
                        results, outputs, firstText);
    });
  } catch (...) {
    RethrowCallFailure(functionName);
  }
}

void TVuvAzadComObject::InvokeSimple(std::u16string_view input, std::u16string& output, std::uint8_t flags,
                                     std::u16string_view functionName) {
  TArrayOfVariant results;
  // The text is handed on from the parsed answer, not copied through a
  // result value.
  std::u16string text;
  try {
    InvokeCall({InvokeValue::WideText(std::u16string(input))}, {InvokeValue::OfKind(kWideTextKind)}, functionName,
               results, flags, nullptr, kConnectionTimeoutName, &text);
  } catch (...) {
    // The server's answer record may carry a text beside its error (an
    // item it made under another name than the one asked for): it goes
    // with the failure. Empty when the exchange itself failed.
    output = std::move(text);
    throw;
  }
  output = std::move(text);
}

void TVuvAzadComObject::InvokeRequestOnly(std::u16string_view input, std::u16string_view functionName,
                                          std::uint8_t flags) {
  TArrayOfVariant results;
  Invoke({InvokeValue::WideText(std::u16string(input))}, {}, functionName, results, flags);
}

void TVuvAzadComObject::InvokeInputsOnly(const InvokeValues& inputs, std::u16string_view functionName,
                                         std::uint8_t flags) {
  TArrayOfVariant results;
  Invoke(inputs, {}, functionName, results, flags);
}

}  // namespace qv::transport
