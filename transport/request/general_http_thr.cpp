#include "transport/request/general_http_thr.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <system_error>

#include "platform/system/event.h"
#include "platform/system/thread.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "shared/log/loger.h"
#include "shared/log/transport_log.h"
#include "transport/errors/transport_errors.h"
#include "transport/http/adv_win_http.h"
#include "transport/http/winhttp_codes.h"
#include "transport/request/header_list.h"
#include "transport/request/request_timeout.h"
#include "transport/request/request_worker.h"
#include "transport/wire/answer_decoding.h"
#include "transport/wire/answer_stream.h"
#include "transport/wire/body_signature.h"
#include "transport/wire/secret_answers.h"
#include "transport/wire/web_params.h"

namespace qv::transport {
namespace {

std::u16string Wide(std::string_view utf8) { return qv::text::Utf8ToUtf16(utf8); }
std::u16string Number(long long value) { return Wide(std::to_string(value)); }

// The pause before a poll: longer the more polls went unanswered.
DWORD PollDelay(int pass) {
  if (pass == 1) return 1000;
  if (pass == 2) return 2000;
  if (pass <= 4) return 3000;
  if (pass <= 6) return 5000;
  return 10000;
}

// The server cannot be reached at all: nothing was sent, and sending again
// at once would not help.
bool IsUnreachable(DWORD error) {
  return error == kWinHttpCannotConnect || error == kWinHttpNameNotResolved || error == kZrnAccessDenied ||
         error == kWinHttpInvalidUrl || error == kWinHttpOperationCancelled;
}

// Failures of the TLS layer: the server's certificate was refused, or the
// client's own certificate could not be presented.
bool IsTlsFailure(DWORD error) {
  return error == kWinHttpSecureFailure || error == kWinHttpClientAuthCertNeeded ||
         error == kWinHttpClientCertNoPrivateKey;
}

std::u16string ExceptionText(const std::exception& failure) { return Wide(failure.what()); }

// An event handler of the component that knows the thread that installed it.
struct ThreadHandler {
  const TGeneralHttpThr* owner;
  std::function<void(TAdvWinHttp&)> call;
  void operator()(TAdvWinHttp& sender) const { call(sender); }
};

// Characters of UTF-8 text as UTF-16 counts them, without decoding it.
std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++count;  // a lead byte or a single byte
    if (c >= 0xF0) ++count;           // four bytes: a surrogate pair
  }
  return count;
}

std::string NotShown(std::size_t size) { return "answer of " + std::to_string(size) + " bytes, not shown"; }

}  // namespace

TGeneralHttpThr::TGeneralHttpThr(std::string className, VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http,
                                 TRequestOptions options, const TRequestMetadata& metadata,
                                 std::u16string requestText, std::u16string url, bool manualResetProgressEvent)
    : client_(std::move(client)),
      http_(std::move(http)),
      ownsHttp_(http_ == nullptr),
      properties_(client_->GetProperties()),
      ownerWindow_(client_->GetOwnerWindow()),
      requestText_(std::move(requestText)),
      url_(std::move(url)),
      metadata_(metadata),
      post_((options & 0xFF) == kRequestPost),
      sessionOpening_((options >> 8) != 0),
      className_(std::move(className)) {
  const auto timeout = properties_.Timeouts.Find(metadata_.TimeoutName);
  if (!timeout) {
    const std::string message = TimeoutNotRegisteredMessage(className_, metadata_.TimeoutName);
    LogError(Wide(message));
    throw Exception(message);
  }
  timeoutSeconds_ = *timeout;
  if (!ownsHttp_) {
    progressRequestPending_ = metadata_.SessionId != -1;
  } else {
    http_ = std::make_shared<TAdvWinHttp>();
    progressRequest_ = requestText_;
  }
  reader_.StreamFinalPayloads(this);
  progressEvent_ = qv::sys::UniqueHandle(CreateEventW(nullptr, manualResetProgressEvent ? TRUE : FALSE, FALSE, nullptr));
  cancelEvent_ = qv::sys::UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

TGeneralHttpThr::~TGeneralHttpThr() {
  Finish();
  if (Logging()) Log(Wide(className_) + u" Destroy");
}

void TGeneralHttpThr::Body() {
  // A caller that runs the body keeps the name it logs under.
  const bool named = shared::ThreadLogName().empty();
  if (named) shared::SetThreadLogName(className_);
  Execute();
  // An answer cut short lets its jobs on the worker go now, not when the
  // link drops this request for its next one.
  stream_.reset();
  // On this thread, before the next request of the object may install
  // its own.
  DisconnectHandlers();
  if (named) shared::ClearThreadLogName();
}

void TGeneralHttpThr::Start(TRequestWorker* worker) {
  if (worker == nullptr) {
    thread_ = qv::sys::UniqueHandle(qv::sys::StartThread([this](std::stop_token) {
      Body();
      return DWORD{0};
    }));
    return;
  }
  done_ = qv::sys::UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The handle is copied out first: once the event is set, the waiter may
  // destroy this object.
  const HANDLE done = done_.get();
  worker->Post([this] { Body(); }, [done] { SetEvent(done); });
}

void TGeneralHttpThr::StartOnCaller() {
  done_ = qv::sys::UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  runsOnCaller_ = true;
}

void TGeneralHttpThr::RunOnCaller() {
  if (!runsOnCaller_ || callerRan_.exchange(true)) return;
  try {
    Body();
  } catch (...) {
    SetEvent(done_.get());
    throw;
  }
  SetEvent(done_.get());
}

void TGeneralHttpThr::WaitFor() {
  RunOnCaller();
  if (Handle() != nullptr) WaitForSingleObject(Handle(), INFINITE);
}

void TGeneralHttpThr::Finish() {
  // A body left to a caller that never ran it has nothing to end.
  if (runsOnCaller_ && !callerRan_.exchange(true)) return;
  if (Handle() == nullptr) return;
  if (WaitForSingleObject(Handle(), 0) != WAIT_OBJECT_0) Cancel();
  WaitFor();
}

void TGeneralHttpThr::Log(std::u16string_view line) const { shared::TransportLog().Log(line); }
bool TGeneralHttpThr::Logging() const { return shared::TransportLog().Enabled(); }
void TGeneralHttpThr::LogError(std::u16string_view line) const { shared::TransportLog().LogError(line); }

// --- Answer and request body --------------------------------------------------

std::u16string TGeneralHttpThr::GetAnswer() const {
  std::lock_guard lock(mutex_);
  if (!wideAnswerValid_) {
    DecodedAnswer decoded = DecodeAnswer(answer_);
    wideAnswer_ = std::move(decoded.text);
    answerHoldsZero_ = decoded.holdsZero;
    wideAnswerValid_ = true;
  }
  return wideAnswer_;
}

std::u16string TGeneralHttpThr::TakeAnswer() {
  std::lock_guard lock(mutex_);
  std::u16string answer;
  if (wideAnswerValid_) {
    answer = std::move(wideAnswer_);
    if (!answerStreamed_) answerIsUtf8_ = qv::text::IsValidUtf8(answer_);
  } else {
    DecodedAnswer decoded = DecodeAnswer(answer_);
    answer = std::move(decoded.text);
    answerIsUtf8_ = decoded.wellFormed;
    answerHoldsZero_ = decoded.holdsZero;
  }
  wideAnswer_ = std::u16string();
  wideAnswerValid_ = false;
  // The bytes are let go once decoded: a large answer is held once.
  answer_ = std::string();
  answerTaken_ = true;
  answerStreamed_ = false;
  streamedSize_ = 0;
  return answer;
}

bool TGeneralHttpThr::AnswerIsUtf8() const {
  std::lock_guard lock(mutex_);
  return answerTaken_ || answerStreamed_ ? answerIsUtf8_ : qv::text::IsValidUtf8(answer_);
}

bool TGeneralHttpThr::AnswerMayHoldZero() const {
  std::lock_guard lock(mutex_);
  return answerHoldsZero_;
}

bool TGeneralHttpThr::AnswerIs(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return AnswerSize() == text.size() && answer_ == text;
}

std::size_t TGeneralHttpThr::AnswerSize() const { return answerStreamed_ ? streamedSize_ : answer_.size(); }

std::string TGeneralHttpThr::AnswerBytes() const {
  std::lock_guard lock(mutex_);
  if (answerStreamed_ && wideAnswerValid_) return qv::text::Utf16ToUtf8(wideAnswer_);
  return answer_;
}

void TGeneralHttpThr::SetAnswer(std::u16string_view answer) { SetAnswerBytes(qv::text::Utf16ToUtf8(answer)); }

void TGeneralHttpThr::SetAnswerBytes(std::string_view bytes) { SetAnswerBytes(std::string(bytes)); }

void TGeneralHttpThr::SetAnswerBytes(std::string&& bytes) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(bytes);
  wideAnswer_ = std::u16string();
  wideAnswerValid_ = false;
  answerHoldsZero_ = true;
  answerTaken_ = false;
  answerStreamed_ = false;
  streamedSignature_.clear();
}

void TGeneralHttpThr::BeginFinalPayload(std::uint64_t size) {
  // Only a POST's answer is signed.
  std::optional<std::u16string_view> identifier;
  if (post_) identifier = properties_.SignatureIdentifier;
  // A large answer is hashed and decoded beside the transfer on threads of
  // the object's worker: an idle one while its caller runs the call, or
  // more of them, kept for the next time, while a request runs on it.
  RunBeside run;
  std::shared_ptr<qv::sys::BlockShelf> ringShelf;
  if (TRequestWorker* worker = client_ ? client_->RequestWorker() : nullptr) {
    ringShelf = worker->RingShelf();
    run = [worker](std::function<void()> job) {
      try {
        worker->Post(std::move(job));
        return true;
      } catch (const std::system_error&) {
        return false;
      }
    };
  }
  stream_ = std::make_unique<AnswerStream>(identifier, size, kMaxPayloadReserve, kReceivedTextLimit, run,
                                           std::move(ringShelf));
}

void TGeneralHttpThr::FinalPayloadPiece(std::string_view bytes) { stream_->Append(bytes); }

void TGeneralHttpThr::TakeStreamedAnswer() {
  std::unique_ptr<AnswerStream> stream = std::move(stream_);
  DecodedAnswer decoded = stream->Finish();
  std::string signature = stream->Signature();
  std::lock_guard lock(mutex_);
  answer_ = stream->Start();
  wideAnswer_ = std::move(decoded.text);
  wideAnswerValid_ = true;
  answerIsUtf8_ = decoded.wellFormed;
  answerHoldsZero_ = decoded.holdsZero;
  answerTaken_ = false;
  answerStreamed_ = true;
  streamedSize_ = static_cast<std::size_t>(stream->Size());
  streamedSignature_ = std::move(signature);
}

void TGeneralHttpThr::SetRequestBody(std::u16string_view text) {
  const std::string bytes = qv::text::Utf16ToUtf8(text);
  SetHeader(http_->RequestHeaders(), u"X-QV-ID", Wide(BodySignature(properties_.SignatureIdentifier, bytes)));
  http_->SetText(bytes);
}

void TGeneralHttpThr::KeepReceived(std::string_view chunk) {
  std::lock_guard lock(mutex_);
  if (receivedText_.size() < kReceivedTextLimit)
    receivedText_.append(chunk.substr(0, kReceivedTextLimit - receivedText_.size()));
}

std::string TGeneralHttpThr::ReceivedText() const {
  std::lock_guard lock(mutex_);
  if (sessionOpening_ || AnswerCarriesSecret(metadata_.FunctionName)) return NotShown(receivedText_.size());
  return receivedText_;
}

std::u16string TGeneralHttpThr::ResponseHeaderText() const {
  std::lock_guard lock(mutex_);
  return responseHeaderText_;
}

void TGeneralHttpThr::KeepException(std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  kept_ = std::move(failure);
}

bool TGeneralHttpThr::HasKeptException() const {
  std::lock_guard lock(mutex_);
  return kept_ != nullptr;
}

void TGeneralHttpThr::RaiseKeptException() const {
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    failure = kept_;
  }
  if (failure) std::rethrow_exception(failure);
}

bool TGeneralHttpThr::IsKeyToDisconnectByProxyTimeout() {
  std::u16string cookie;
  client_->GetCookieFromStore(cookie);
  const bool result = cookie.find(u"SMSESSION=LOGGEDOFF") != std::u16string::npos;
  Log(u"IsKeyToDisconnectByProxyTimeout. Result = " + std::u16string(result ? u"True" : u"False"));
  return result;
}

bool TGeneralHttpThr::IsForbidden(std::u16string& text) const {
  if (responseStatus_ != 403) return false;
  text = u"403 Forbidden";
  return true;
}

void TGeneralHttpThr::Cancel() {
  terminated_ = true;
  {
    // Once this thread's exchange is over, the component may carry the
    // next request of the object: that one is not this thread's to stop.
    std::lock_guard lock(httpMutex_);
    if (exchangeRunning_) http_->Cancel();
  }
  SetEvent(cancelEvent_.get());
}

void TGeneralHttpThr::SignalProgressEvent() { SetEvent(progressEvent_.get()); }

// --- The HTTP component -----------------------------------------------------------

void TGeneralHttpThr::ConnectHandlers() {
  TAdvWinHttp& http = *http_;
  const auto own = [this](std::function<void(TAdvWinHttp&)> call) {
    return THttpEvent(ThreadHandler{this, std::move(call)});
  };
  http.OnExitTotal = own([this](TAdvWinHttp&) { RequestCompleteOnError(); });
  http.OnHeadersAvailable = own([this](TAdvWinHttp&) { HeadersAvailable(); });
  http.OnDataAvailable = own([this](TAdvWinHttp&) { DataAvailable(); });
  http.OnRequestSent = own([this](TAdvWinHttp&) { RequestSent(); });
  http.OnSendingRequest = own([this](TAdvWinHttp&) { SendingRequest(); });
  http.OnRequestComplete = own([this](TAdvWinHttp&) { RequestComplete(); });
  http.OnNeedAuth = own([this](TAdvWinHttp& sender) {
    Log(Wide(className_) + u".NeedAuth");
    sender.SetUserName(properties_.Server.UserName());
    sender.SetPassword(properties_.Server.Password());
  });
  http.OnNeedProxyAuth = own([this](TAdvWinHttp& sender) {
    Log(Wide(className_) + u".NeedProxyAuth");
    sender.SetDefaultUi(properties_.Proxy.OpenProxyDialog());
    sender.SetProxyPassword(properties_.Proxy.Password());
    sender.SetProxyUserName(properties_.Proxy.UserName());
  });
  http.OnResolvingName = own([this](TAdvWinHttp&) { state_ = ConnectionState::kResolving; });
  http.OnNameResolved = own([this](TAdvWinHttp&) { state_ = ConnectionState::kResolved; });
  http.OnConnectingToServer = own([this](TAdvWinHttp&) { state_ = ConnectionState::kConnecting; });
  http.OnConnectionClosed = own([this](TAdvWinHttp&) {
    state_ = ConnectionState::kClosed;
    Log(u"ConnectionClosed");
  });
  http.OnError = own([this](TAdvWinHttp& sender) {
    Log(u"Error: " + Number(sender.LastError()) + u" " + TAdvWinHttp::GetErrorText(sender.LastError()));
  });
  http.OnResponseReceived = own([this](TAdvWinHttp& sender) {
    if (Logging()) Log(u"ResponseReceived: " + Number(sender.NewestReceivedCount()) + u" bytes");
  });
}

void TGeneralHttpThr::DisconnectHandlers() {
  if (!http_) return;
  // The component outlives this thread when it is the object's: no event
  // may reach a thread that is gone. Handlers another thread installed
  // since are that thread's.
  TAdvWinHttp& http = *http_;
  for (THttpEvent* event :
       {&http.OnExitTotal, &http.OnHeadersAvailable, &http.OnDataAvailable, &http.OnRequestSent,
        &http.OnSendingRequest, &http.OnRequestComplete, &http.OnNeedAuth, &http.OnNeedProxyAuth,
        &http.OnResolvingName, &http.OnNameResolved, &http.OnConnectingToServer, &http.OnConnectionClosed,
        &http.OnError, &http.OnResponseReceived}) {
    const ThreadHandler* handler = event->target<ThreadHandler>();
    if (handler != nullptr && handler->owner == this) *event = nullptr;
  }
}

void TGeneralHttpThr::InitHttpComponent() {
  Log(u"TGeneralHttpThr.InitHttpComponent...");
  TAdvWinHttp& http = *http_;
  http.SetDefaultUi(true);
  http.SetRaiseExceptions(false);
  TInternetFlags flags = http.InternetFlags()
                             .With(ifDontCache)
                             .With(ifIgnoreCertCnInvalid)
                             .With(ifIgnoreCertDateInvalid)
                             .With(ifIgnoreRedirectToHttp)
                             .With(ifIgnoreRedirectToHttps)
                             .With(ifKeepConnection)
                             .With(ifNoCacheWrite)
                             .With(ifResynchronize);
  if (metadata_.AcceptCompressed) {
    Log(u"Accepting compressed response...");
    flags = flags.With(ifAcceptCompressedResponse);
  } else {
    flags = flags.Without(ifAcceptCompressedResponse);
  }
  http.SetInternetFlags(flags);
  ConnectHandlers();

  SetHeader(http.RequestHeaders(), u"Content-Type", u"text/html; charset=UTF-8");
  SetHeader(http.RequestHeaders(), u"EXECUTION_MODE", metadata_.ExecutionMode);
  http.SetCertCallbacks(client_->GetCertCallbacks());

  switch (properties_.Proxy.Type()) {
    case ProxyType::kStatic:
      http.SetProxy(properties_.Proxy.ProxyText());
      http.SetKeyGetProxy(TKeyGetProxy::BR);
      Log(u" BR proxy settings. Proxy = " + properties_.Proxy.ProxyText());
      break;
    case ProxyType::kBrowser:
      http.SetProxy(u"");
      http.SetKeyGetProxy(TKeyGetProxy::IE);
      Log(u" IE proxy settings...");
      break;
    case ProxyType::kBypass:
      http.SetProxy(u"");
      http.SetKeyGetProxy(TKeyGetProxy::ByPass);
      Log(u" Bypassing proxy ...");
      break;
  }

  http.SetURL(url_);
  if (metadata_.ForceSecurePort) {
    http.SetPort(metadata_.SecurePort);
    http.SetSSL(true);
    url_ = http.URL();
  }
  if (Logging()) Log(std::u16string(post_ ? u"posting : " : u"getting : ") + url_ + u"(" + http.Proxy() + u") params:");
  http.SetUserAgent(properties_.UserAgent);

  std::u16string cookie;
  client_->GetCookieFromStore(cookie);
  // Always set, so that a cookie the store no longer has is not sent again
  // by the object's component.
  http.SetCookie(cookie);
  http.SetUseBasicAuthHeader(properties_.ForceAddBasicAuthHeader ||
                             (properties_.AddBasicAuthHeader && cookie.empty()));
  http.SetOwnerHWND(ownerWindow_);
  SetRequestBody(requestText_);
  Log(u"TGeneralHttpThr.InitHttpComponent end.");
}

const std::u16string& TGeneralHttpThr::ProgressRequest() {
  if (progressRequestPending_) {
    TRequestMetadata poll = metadata_;
    poll.FunctionName = u"GetProgressData";
    progressRequest_ = QvWebParamsString::BuildRequestText(poll, {InvokeValue::WideText(u"")},
                                                           {InvokeValue::OfKind(kWideTextKind)});
    progressRequestPending_ = false;
  }
  return progressRequest_;
}

void TGeneralHttpThr::SetMethod() { http_->SetMethod(post_ ? u"POST" : u"GET"); }

DWORD TGeneralHttpThr::Run() {
  sendingStarted_ = false;
  const DWORD timeoutMs = RequestTimeoutMs(timeoutSeconds_);
  {
    std::lock_guard lock(httpMutex_);
    if (terminated_) return kWinHttpOperationCancelled;
    exchangeRunning_ = true;
  }
  struct Running {
    TGeneralHttpThr& thread;
    ~Running() {
      std::lock_guard lock(thread.httpMutex_);
      thread.exchangeRunning_ = false;
    }
  } running{*this};
  if (http_->Run(timeoutMs)) return 0;
  const DWORD error = http_->LastError() != 0 ? http_->LastError() : kWinHttpInternalError;
  Log(Wide(className_) + u" send failed: " + TAdvWinHttp::GetErrorText(error) + u" (" + Number(error) +
      u"), HTTP status " + Number(http_->StatusCode()));
  return error;
}

bool TGeneralHttpThr::MayResend(int pass, DWORD error) const {
  // The request carries its GUID, and a server that read it answers it
  // again from what it kept: a connection that failed before the answer
  // is no reason to give the request up. A request the server took but
  // did not answer within the time-out is asked for by a poll instead.
  if (error != kWinHttpTimeout) return true;
  return !post_ || SendsPoll(pass) || !sendingStarted_;
}

void TGeneralHttpThr::DropPartialAnswer() {
  // The next exchange is judged on its own, as a pass's.
  signatureFailed_ = false;
  responseStatus_ = 0;
  reader_.Clear();
  reader_.SetKind(PacketKind::kNone);
  reader_.SetSize(-1);
  packetDone_ = false;
  // The jobs of a final answer cut short let go of the worker now.
  stream_.reset();
  std::lock_guard lock(mutex_);
  receivedText_.clear();
}

void TGeneralHttpThr::RetrySend(int& attempt) {
  Pause(30);
  if (attempt > 7 && ownsHttp_) {
    try {
      DisconnectHandlers();
      auto fresh = std::make_shared<TAdvWinHttp>();
      std::lock_guard lock(httpMutex_);
      http_ = std::move(fresh);
    } catch (const std::exception& failure) {
      Log(u"Failed to reinit: " + ExceptionText(failure));
    }
  }
  InitHttpComponent();
  // The pass's own body: a poll is repeated as a poll.
  SetRequestBody(passBody_);
  SetMethod();
  state_ = ConnectionState::kResolving;
  ++attempt;
}

// --- Request passes ------------------------------------------------------------------

void TGeneralHttpThr::Pause(DWORD ms) {
  // In slices, so that a cancel ends the pause.
  while (ms > 0 && !terminated_) {
    const DWORD slice = std::min(ms, kPauseSliceMs);
    Sleep(slice);
    ms -= slice;
  }
}

void TGeneralHttpThr::BeginPass() {
  reader_.ClearParameters();
  inProgress_ = true;
  state_ = ConnectionState::kDone;
  reader_.Clear();
  lastSendError_ = 0;
  packetSeen_ = false;
  responseStatus_ = 0;
  // Each exchange is judged on its own: a poll that fetches the answer
  // after a cut one is not failed by the cut.
  signatureFailed_ = false;
}

bool TGeneralHttpThr::RunExchange(int& pass, bool& handled) {
  handled = false;
  try {
    InitHttpComponent();
    passBody_ = requestText_;
    if (SendsPoll(pass)) {
      if (pass > 0) Pause(PollDelay(pass));
      Log(u"posting : " + url_ + u" (" + http_->Proxy() + u") params: GetProgressData");
      passBody_ = ProgressRequest();
      SetRequestBody(passBody_);
    }
    SetMethod();
    int attempt = 0;
    while (attempt < kMaxSendsPerPass && !terminated_) {
      const DWORD error = Run();
      lastSendError_ = error;
      if (error == 0) break;
      if (IsUnreachable(error)) {
        reader_.SetKind(PacketKind::kFinal);
        inProgress_ = true;
        SetAnswer(u"-3");
        DropProgressRequest();
        reader_.SetSize(0);
        handled = true;
        pass = 3;
        break;
      }
      // Sending again mends neither a refused certificate nor an answer
      // that cannot be read.
      if (IsTlsFailure(error) || error == kWinHttpInvalidServerResponse) break;
      // A complete packet came before the connection ended: it is what
      // the exchange brought (an answer, a switch or a retry).
      if (packetDone_) break;
      // A packet header came: the server read the request and was answering
      // it. Sent again, it would run twice on a server that keeps no answer;
      // the cut answer is judged as it is (a poll asks for what is missing
      // where the request has one).
      if (reader_.Size() != -1) {
        Log(Wide(className_) + u": the answer was cut; the request is not sent again");
        break;
      }
      if (!MayResend(pass, error)) {
        Log(Wide(className_) + u": no answer within the time-out; it is asked for");
        break;
      }
      Log(Wide(className_) + u": the connection ended before the answer; the request is sent again");
      DropPartialAnswer();
      RetrySend(attempt);
    }
  } catch (const EUncatchableError&) {
    throw;
  } catch (const EZrnAccessDeniedError&) {
    throw;
  } catch (const std::exception& failure) {
    Log(Wide(className_) + u" failed: except in Execute " + ExceptionText(failure));
    if (pass > 0) {
      SetAnswer(u"");
      Log(Wide(className_) + u" failed: the poll cannot be sent; the request ends");
      return false;
    }
    http_->SetMethod(u"HEAD");
    if (reader_.Size() == -1 && Run() != 0) {
      Pause(3000);
      Log(Wide(className_) + u" second try");
      state_ = ConnectionState::kResolving;
      http_->Cancel();
      Run();
    }
    handled = true;
    Log(Wide(className_) + u" failed. Trying to reproceed");
  }
  return true;
}

void TGeneralHttpThr::EndWithError(const std::string& message, HRESULT code) {
  LogError(Wide(className_) + u" failed: " + Wide(message));
  KeepException(std::make_exception_ptr(EOleException(message, code)));
  reader_.SetKind(PacketKind::kFinal);
  inProgress_ = false;
}

bool TGeneralHttpThr::EndsTheRequest() {
  if (terminated_) return false;
  if (IsTlsFailure(lastSendError_)) {
    // Reported as what it is, at once: the certificate problem is the
    // caller's to mend, another handshake or a poll would meet it again.
    std::string message = qv::text::Utf16ToUtf8(TAdvWinHttp::GetErrorText(lastSendError_));
    const std::u16string detail = http_->FailureText();
    if (!detail.empty()) message += std::string(kErrorSeparator) + qv::text::Utf16ToUtf8(detail);
    EndWithError(message, HRESULT_FROM_WIN32(lastSendError_));
    return true;
  }
  if (lastSendError_ == kWinHttpInvalidServerResponse) {
    // An answer in a coding the request did not offer, too large once
    // decompressed, or not HTTP at all.
    std::string message(messages::kInvalidServerResponse);
    const std::u16string detail = http_->FailureText();
    message += std::string(kErrorSeparator) +
               qv::text::Utf16ToUtf8(detail.empty() ? TAdvWinHttp::GetErrorText(lastSendError_) : detail);
    EndWithError(message, kInvalidResponseCode);
    return true;
  }
  // Without a progress request nothing would be polled: the pass rules
  // below end such a request by themselves.
  const bool wouldPoll = WouldPoll();
  const int status = responseStatus_;
  // A complete packet is read whatever the status: a final answer, or a
  // retry or switch packet that says what to do next.
  const bool answered = packetDone_ && !(reader_.Kind() == PacketKind::kFinal && signatureFailed_);
  // The single sign-on service's refusal is an error status too, but it
  // means the session is lost: the pass turns it into "-401" below.
  if (status >= 400 && !answered && (post_ || wouldPoll) && lastSendError_ != kZrnAccessDenied) {
    // An error page (a failing server, a proxy, a gateway in between):
    // polling would only fetch more of them.
    if (status == 403) {
      signatureFailed_ = true;  // the caller reports it as forbidden
      reader_.SetKind(PacketKind::kFinal);
      inProgress_ = false;
    } else {
      // The page of a call whose answer carries a secret is not shown
      // (ReceivedText gives only its size): it might carry what the answer
      // would have.
      EndWithError(std::string(messages::kInvalidServerResponse) + std::string(kErrorSeparator) + "HTTP status " +
                       std::to_string(status) + "\r\n" + ReceivedText(),
                   kInvalidResponseCode);
    }
    return true;
  }
  if (wouldPoll && lastSendError_ == 0 && !packetSeen_ && reader_.Kind() == PacketKind::kNone) {
    // A whole answer without a single packet: a poll would get another.
    Log(Wide(className_) + u" failed: the answer holds no packet");
    signatureFailed_ = true;
    reader_.SetKind(PacketKind::kFinal);
    inProgress_ = false;
    return true;
  }
  return false;
}

bool TGeneralHttpThr::ResendUnknownRequest() {
  // A poll answered "send again", or with an error record, names a request
  // the server has no answer pending for: it never read it (the connection
  // ended as it came), or it forgot it. Sending it again with its own GUID
  // is safe, since a server that did read it answers that GUID from what
  // it kept. A second such answer means the server keeps losing or
  // forgetting it; the request ends as unanswered instead of going round.
  if (resentUnknown_) {
    Log(Wide(className_) + u" failed: the server does not know the request sent again");
    reader_.SetKind(PacketKind::kFinal);
    inProgress_ = false;
    SetAnswer(u"");
    return false;
  }
  resentUnknown_ = true;
  pollInPlaceOfRequest_ = false;
  reader_.SetKind(PacketKind::kRetry);
  Log(Wide(className_) + u": the server does not know the request; it is sent again");
  return true;
}

bool TGeneralHttpThr::PollFoundNoAnswer() const {
  if (reader_.Kind() != PacketKind::kFinal || !packetDone_ || signatureFailed_) return false;
  if (reader_.Parameter(u"HasProgress")) return false;
  // A special answer or an unreadable record is the call's to report.
  try {
    std::u16string report;
    TVuvazadErrorInfo error;
    TArrayOfVariant results;
    QvWebParamsString::ProcessServerAnswer(GetAnswer(), {}, true, report, error, results);
    return error.ErrorCode != 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool TGeneralHttpThr::SendAgainOnRetryPacket() {
  // A server that asks for the request again and again, without end, would
  // hold its caller for ever: the asks in a row are bounded like the sends
  // of a pass.
  if (++retryPackets_ < kMaxSendsPerPass) return true;
  Log(Wide(className_) + u" failed: the server keeps asking for the request again");
  reader_.SetKind(PacketKind::kFinal);
  inProgress_ = false;
  SetAnswer(u"");
  return false;
}

bool TGeneralHttpThr::PollTimeIsUp() const {
  const std::uint64_t waited = GetTickCount64() - answeredTick_;
  return waited >= static_cast<std::uint64_t>(std::max(timeoutSeconds_, 0)) * 1000u;
}

void TGeneralHttpThr::Execute() {
  int pass = 0;
  answeredTick_ = GetTickCount64();
  try {
    do {
      if (!WouldPoll() && pass >= 1) {
        reader_.SetKind(PacketKind::kFinal);
        inProgress_ = true;
        SetAnswer(u"-1");
        break;
      }
      if (pass > 0 && PollTimeIsUp()) {
        // Polls are bounded by the request's time-out, counted from the
        // end of the request's own exchange or of the last one that
        // brought a packet.
        Log(Wide(className_) + u" failed: no answer within the time-out");
        reader_.SetKind(PacketKind::kFinal);
        inProgress_ = false;
        SetAnswer(u"");
        break;
      }
      BeginPass();
      bool handled = false;
      if (!RunExchange(pass, handled)) return;

      if (!handled && !AnswerIs("-3")) handled = WaitForResult();
      // The polls that may follow have the time-out, from now on.
      if (packetSeen_ || pass == 0) answeredTick_ = GetTickCount64();
      if (EndsTheRequest()) break;
      if (SendsPoll(pass)) {
        if ((reader_.Kind() == PacketKind::kRetry || PollFoundNoAnswer()) && !ResendUnknownRequest()) break;
      } else if (reader_.Kind() == PacketKind::kRetry) {
        if (!SendAgainOnRetryPacket()) break;
      } else {
        retryPackets_ = 0;
      }

      if (reader_.Kind() == PacketKind::kFinal) {
        if (const auto hasProgress = reader_.Parameter(u"HasProgress")) {
          if (*hasProgress == u"Y") {
            reader_.SetKind(PacketKind::kRetry);
            Log(u"Trying to reconnect. Has Progress");
            pollInPlaceOfRequest_ = true;
            Pause(10000);
          } else if (*hasProgress == u"N") {
            if (pass < 3) reader_.SetKind(PacketKind::kNone);
            Log(u"Trying to reconnect. Has no Progress");
            Pause(10000);
          }
        }
      }
      if (state_ == ConnectionState::kClosed && pass == 0 && handled) {
        reader_.SetKind(PacketKind::kNone);
        Log(Wide(className_) +
            u" failed. Connection to server was aborted. Connection Timeout. Trying to reconnect.");
      }
      pass = reader_.Kind() == PacketKind::kRetry ? 0 : pass + 1;
      if (!handled) LogAnswer();
      if (reader_.Kind() == PacketKind::kNone || reader_.Kind() == PacketKind::kRetry) {
        reader_.Clear();
        reader_.SetKind(PacketKind::kNone);
        reader_.SetSize(-1);
        packetDone_ = false;
      }
      if (lastSendError_ != kWinHttpCannotConnect && lastSendError_ != kWinHttpNameNotResolved &&
          lastSendError_ != kWinHttpInvalidUrl) {
        if (state_ == ConnectionState::kResolving || state_ == ConnectionState::kConnecting) SetAnswer(u"");
      }
      if (lastSendError_ == kZrnAccessDenied) SetAnswer(u"-401");
    } while (reader_.Kind() != PacketKind::kFinal && !inProgress_ && !terminated_);
    if (Logging()) Log(Wide(className_) + u".Execute finished.");
  } catch (const EOleSysError& failure) {
    LogError(Wide(className_) + u" failed: " + ExceptionText(failure));
    KeepException(std::make_exception_ptr(EOleException(failure.what(), failure.ErrorCode())));
  } catch (const std::exception& failure) {
    LogError(Wide(className_) + u" failed: " + ExceptionText(failure));
  }
  // A cancelled request reports the cancel, not what its last exchange
  // left behind.
  if (terminated_) signatureFailed_ = false;
}

void TGeneralHttpThr::LogAnswer() const {
  // Nothing is decoded or formatted while logging is off, and a large
  // answer is logged only as far as an error text would show it.
  if (!shared::TransportLog().Enabled()) return;
  std::u16string line = u" Response: ";
  {
    std::lock_guard lock(mutex_);
    if (sessionOpening_ || AnswerCarriesSecret(metadata_.FunctionName)) {
      const std::size_t characters =
          answerStreamed_ && wideAnswerValid_ ? wideAnswer_.size() : CharacterCount(answer_);
      line += Number(static_cast<long long>(characters)) + u" characters, not logged";
    } else if (AnswerSize() > kReceivedTextLimit) {
      line += Wide(std::string_view(answer_).substr(0, kReceivedTextLimit)) + u" ... (" +
              Number(static_cast<long long>(AnswerSize())) + u" bytes)";
    } else {
      line += Wide(answer_);
    }
  }
  Log(line);
}

bool TGeneralHttpThr::WaitForResult() {
  Log(u"TGeneralHttpThr.WaitForResult started.");
  // The component works synchronously: once Run has returned, an exchange
  // that did not complete never will, and waiting out the time-out would
  // change nothing.
  if (inProgress_) {
    reader_.SetKind(PacketKind::kFinal);
    inProgress_ = false;
    SetAnswer(u"");
    Log(u"TGeneralHttpThr.WaitForResult exit. The exchange ended without an answer.");
    return true;
  }
  Log(u"TGeneralHttpThr.WaitForResult finished.");
  return false;
}

// --- Events of the exchange -------------------------------------------------------

TLogicalPacketReader::Result TGeneralHttpThr::ParsePacket() {
  try {
    return reader_.ParsePacket(sessionOpening_, [this](std::string_view payload) {
      PacketCompleted();
      if (reader_.Kind() != PacketKind::kFinal)
        SetAnswerBytes(payload);
      else if (reader_.FinalPayloadStreamed())
        TakeStreamedAnswer();
      else
        SetAnswerBytes(reader_.TakeFinalPayload());
    });
  } catch (const std::exception& failure) {
    LogError(u"TGeneralHttpThr failed: " + ExceptionText(failure));
    reader_.SetKind(PacketKind::kFinal);
    return TLogicalPacketReader::Result::kNoPacket;
  }
}

std::int64_t TGeneralHttpThr::AnnouncedLength() const {
  const std::string text = qv::text::Utf16ToUtf8(HeaderValue(http_->ResponseHeaders(), u"Content-Length"));
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

void TGeneralHttpThr::DataAvailable() {
  TAdvWinHttp& http = *http_;
  const std::int64_t size = http.NewestChunkSize();
  DataReceived(size);
  const std::string_view chunk = http.ResponseStream().BytesFrom(http.NewestChunkPosition()).substr(0, static_cast<std::size_t>(size));
  if (reader_.Kind() == PacketKind::kFinal && !reader_.HeaderPending()) {
    // The answer is complete: whatever follows is no part of it.
    Log(u" DataAvailable Ended. Additional packet");
    http.ResponseStream().Clear();
    return;
  }
  reader_.Append(chunk);
  KeepReceived(chunk);
  http.ResponseStream().Clear();
  while (!reader_.Empty()) {
    if (ParsePacket() != TLogicalPacketReader::Result::kCompleted) {
      Log(u" DataAvailable Ended. No logical packet completed");
      return;
    }
    packetSeen_ = true;
    switch (reader_.Kind()) {
      case PacketKind::kFinal:
        packetDone_ = true;
        Log(u" DataAvailable Ended. Response");
        return;
      case PacketKind::kSwitch:
        packetDone_ = true;
        inProgress_ = false;
        reader_.SetKind(PacketKind::kNone);
        Log(u" DataAvailable Ended. Switch");
        return;
      case PacketKind::kRetry:
      case PacketKind::kNone:
        packetDone_ = true;
        Log(u" DataAvailable Ended. Retry");
        return;
      case PacketKind::kProgress:
        reader_.SetKind(PacketKind::kNone);
        Log(u" DataAvailable Ended. Signal Progress");
        SignalAboutProgress();
        break;
    }
  }
}

void TGeneralHttpThr::HeadersAvailable() {
  Log(u"HeadersAvailable Started.");
  try {
    const auto& lines = http_->ResponseHeaders();
    std::u16string text;
    for (const std::u16string& line : lines) {
      text += line;
      text += u"\r\n";
    }
    responseStatus_ = http_->StatusCode();
    if (Logging()) Log(u"HeadersAvailable. Headers: " + text);
    {
      std::lock_guard lock(mutex_);
      responseHeaderText_ = std::move(text);
    }
    client_->SetCookieFromHeadersToStore(lines);
  } catch (const std::exception& failure) {
    {
      std::lock_guard lock(mutex_);
      responseHeaderText_.clear();
    }
    LogError(u"TGeneralHttpThr failed: " + ExceptionText(failure));
  }
  Log(u"HeadersAvailable Ended.");
}

void TGeneralHttpThr::RequestSent() { Log(u"RequestSent"); }

void TGeneralHttpThr::SendingRequest() {
  if (terminated_) {
    // Cancelled while the request was prepared (the component forgets a
    // cancel that came before its start): nothing goes out.
    http_->Cancel();
    return;
  }
  sendingStarted_ = true;
  if (Logging()) Log(u"SendingRequest. " + Number(http_->BytesSent()) + u" bytes sent");
  ReportToSinks(true);
}

void TGeneralHttpThr::ReportToSinks(bool sending) {
  try {
    TRequestReporterPoint& point = client_->GetConnectionPoint();
    const TRequestMetadata& metadata = ReportedMetadata();
    if (sending)
      point.OnSendingRequestToServer(metadata.SessionId, metadata.ProjectConnectionId, metadata.RequestGuid,
                                     metadata.FunctionName);
    else
      point.OnReceivedResponseFromServer(metadata.SessionId, metadata.ProjectConnectionId, metadata.RequestGuid,
                                         metadata.FunctionName);
  } catch (const std::exception& failure) {
    LogError(u"TGeneralHttpThr failed: " + ExceptionText(failure));
  }
}

void TGeneralHttpThr::RequestComplete() {
  ReportToSinks(false);
  Log(u"RequestComplete");
  if (post_) {
    std::string calculated;
    std::string shown;
    {
      // Over the answer where it lies, or as it arrived.
      std::lock_guard lock(mutex_);
      calculated = answerStreamed_ ? streamedSignature_ : BodySignature(properties_.SignatureIdentifier, answer_);
      shown = sessionOpening_ || AnswerCarriesSecret(metadata_.FunctionName) ? NotShown(AnswerSize())
                                                                            : answer_.substr(0, kReceivedTextLimit);
    }
    const std::u16string received = HeaderValue(http_->ResponseHeaders(), u"X-QV-ID");
    if (Wide(calculated) != received) {
      signatureFailed_ = true;
      Log(u"Difference in Signatures: CalculatedResponseSignature = " + Wide(calculated));
      Log(u"Difference in Signatures: MessageSignatureStr = " + received);
      Log(u"Difference in Signatures: Result " + Wide(shown));
    }
  }
  RequestFinished();
  state_ = ConnectionState::kDone;
  inProgress_ = false;
}

void TGeneralHttpThr::RequestCompleteOnError() {
  Log(u"RequestCompleteOnError");
  SetAnswer(u"-3");
  RequestFinished();
  state_ = ConnectionState::kDone;
  reader_.SetKind(PacketKind::kFinal);
  inProgress_ = false;
}

}  // namespace qv::transport
