/*
 * Holds the link's shared state and carries news from its threads to the registered sinks.
 * Outcomes of calls and verdicts of the keep-alive thread meet in DoFuncFinished, which drops
 * those about an earlier session or a link already marked disconnected, and passes the others on.
 * A session generation number, raised when a session is entered or reset, tells old verdicts from
 * current ones. Sinks, properties, stores, certificates, identity, disconnect state and threads
 * have separate mutexes, and sinks are called from a copied list with the list's mutex released.
 */
#include "transport/link/vuvazad_com_object.h"

#include <cstdio>
#include <exception>

#include "platform/automation/bstr.h"
#include "platform/system/debug_output.h"
#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "transport/callback/call_attention.h"
#include "transport/idl/callbacks.h"
#include "transport/http/adv_win_http.h"
#include "transport/http/cert_callbacks.h"
#include "transport/http/cookie_store.h"
#include "transport/http/http_log.h"
#include "transport/ping/ping_thr.h"

namespace qv::transport {
namespace {

void Log(std::u16string_view line) { shared::TransportLog().Log(line); }

// The 32 characters suffice for a 64-bit address: "0x", up to 16 digits and the closing zero make
// 19.
std::u16string Address(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return LogText(text);
}

// BSTR arguments for the sinks; freed when the call is over.
class TempBstr {
 public:
  // The length is passed along, so the view need not end in a zero and may contain one.
  explicit TempBstr(std::u16string_view text)
      : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~TempBstr() { SysFreeString(value_); }
  // A copy would free the same string twice.
  TempBstr(const TempBstr&) = delete;
  TempBstr& operator=(const TempBstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// The result code is not looked at: a null sink, or one without the interface, gives an empty
// pointer, and callers test that.
template <class Interface>
CComPtr<Interface> Ask(IUnknown* sink) {
  CComPtr<Interface> result;
  if (sink) sink->QueryInterface(Interface::kIid, reinterpret_cast<void**>(&result));
  return result;
}

}  // namespace

TVuvAzadComObject::TVuvAzadComObject() = default;

// Starts the link on the process-wide cookie store and the shared certificate callbacks.
// InitInstConnSettStorages can later exchange both for private ones.
void TVuvAzadComObject::Initialize() {
  Log(u"TVuvAzadComObject[" + Address(this) + u"].Initialize");
  cookieStore_ = ProcessCookieStore();
  certCallbacks_ = SharedCertCallbacks();
  Log(u"TVuvAzadComObject[" + Address(this) + u"].Initialize end");
}

TVuvAzadComObject::~TVuvAzadComObject() {
  Log(u"TVuvAzadComObject[" + Address(this) + u"].Destroy");
  Close();
}

// Can run more than once, as the destructor calls it again: with no ping thread and no request
// left, both steps do nothing.
void TVuvAzadComObject::Close() {
  FreePingThread();
  CancelRequest();
}

// --- Sinks ----------------------------------------------------------------------------

DWORD TVuvAzadComObject::Advise(IUnknown* sink) {
  std::lock_guard lock(sinksMutex_);
  // The cookie is the handle for Unadvise. A sink registered twice gets two cookies and two calls
  // per event, and has to be removed twice.
  const DWORD cookie = nextCookie_++;
  sinks_.emplace_back(cookie, CComPtr<IUnknown>(sink));
  return cookie;
}

void TVuvAzadComObject::Unadvise(DWORD cookie) {
  std::lock_guard lock(sinksMutex_);
  // An unknown cookie matches no entry and is ignored.
  std::erase_if(sinks_, [cookie](const auto& entry) { return entry.first == cookie; });
}

// Returns a copy that holds its own references, so callbacks run without sinksMutex_ and a sink
// may call Unadvise from inside one. A sink removed meanwhile can still get the call already under
// way.
std::vector<CComPtr<IUnknown>> TVuvAzadComObject::Sinks() const {
  std::lock_guard lock(sinksMutex_);
  std::vector<CComPtr<IUnknown>> result;
  result.reserve(sinks_.size());
  for (const auto& entry : sinks_) result.push_back(entry.second);
  return result;
}

// False only if every non-null sink answers S_FALSE, which includes having no sinks at all. The
// first sink that answers otherwise settles it as true, the cautious result.
bool TVuvAzadComObject::SinksFollowRunningCalls() const {
  for (const CComPtr<IUnknown>& sink : Sinks()) {
    if (!sink) continue;
    // Asking is a callback like the others: a sink that fails to answer
    // does not fail the call, it only keeps the call on the link's thread.
    try {
      CComPtr<IQvCallAttention> attention;
      // A sink without the interface, an error code and S_OK all count as following; only the
      // exact value S_FALSE does not.
      if (FAILED(sink->QueryInterface(IQvCallAttention::kIid, reinterpret_cast<void**>(&attention))) ||
          !attention || attention->FollowsRunningCalls() != S_FALSE)
        return true;
    } catch (const std::exception& failure) {
      shared::TransportLog().LogError(u"Callback failed: " + qv::text::Utf8ToUtf16(failure.what()));
      return true;
    }
  }
  return false;
}

// Keeps the first entry for each COM object and the order of the rest: A, B, A gives A, B. Two
// different interface pointers of one object count as the same.
std::vector<CComPtr<IUnknown>> TVuvAzadComObject::OncePerObject(std::vector<CComPtr<IUnknown>> sinks) {
  // One sink (a connection's relay) is once per object already; the list is
  // asked for several times per call.
  if (sinks.size() < 2) return sinks;
  std::vector<CComPtr<IUnknown>> result;
  std::vector<CComPtr<IUnknown>> identities;
  for (auto& sink : sinks) {
    // The object's identity under COM rules is its IUnknown.
    CComPtr<IUnknown> identity;
    // When the object does not give its identity, the pointer itself serves instead. Null entries
    // therefore equal each other, and at most one of them stays.
    if (!sink || FAILED(sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
      identity = sink;
    bool known = false;
    for (const auto& each : identities) known = known || each.get() == identity.get();
    if (known) continue;
    // Moved only after the comparison; the list came in by value, so the caller's own copy is not
    // emptied.
    identities.push_back(std::move(identity));
    result.push_back(std::move(sink));
  }
  return result;
}

void TVuvAzadComObject::InvokeOnProgress(IUnknown* sink, LONG current, LONG total, std::u16string_view text) {
  if (auto notify = Ask<IQvProgressNotify>(sink)) {
    // Made only once the interface is found, so a sink that takes no progress costs no string.
    TempBstr message(text);
    notify->OnProgress(current, total, message.get());
  }
}

void TVuvAzadComObject::InvokeOnDataAvailable(IUnknown* sink, HRESULT code) {
  // The cast keeps the bits: failure code 0x80004005 arrives as the same 32-bit value, now
  // unsigned.
  if (auto notify = Ask<IQvProgressNotify>(sink)) notify->OnDataAvailable(static_cast<ULONG>(code));
}

void TVuvAzadComObject::InvokeOnServerProgress(IUnknown* sink, LONG time, std::u16string_view text) {
  if (auto notify = Ask<IQvProgressNotify>(sink)) {
    TempBstr message(text);
    notify->OnServerProgress(time, message.get());
  }
}

void TVuvAzadComObject::InvokeOnMessage(IUnknown* sink, std::u16string_view text) {
  if (auto notify = Ask<IQvProgressNotify>(sink)) {
    TempBstr message(text);
    notify->OnMessage(message.get());
  }
}

// --- Callbacks ------------------------------------------------------------------------
// A failing sink is skipped; a callback never fails the call that issued it.

namespace {

// With a sink given, only that one is called and the list is ignored; otherwise each entry gets
// its turn. The handler sits inside the loop, so a sink that throws is logged and the next one is
// still called.
template <class Fn>
void ForEachSink(IUnknown* sink, const std::vector<CComPtr<IUnknown>>& all, Fn&& call) {
  if (sink) {
    try {
      call(sink);
    } catch (const std::exception& failure) {
      shared::TransportLog().LogError(u"Callback failed: " + qv::text::Utf8ToUtf16(failure.what()));
    }
    return;
  }
  for (const auto& each : all) {
    try {
      call(each.get());
    } catch (const std::exception& failure) {
      shared::TransportLog().LogError(u"Callback failed: " + qv::text::Utf8ToUtf16(failure.what()));
    }
  }
}

}  // namespace

void TVuvAzadComObject::DoOnProgress(std::u16string_view functionName, LONG current, LONG total, IUnknown* sink) {
  // The text is put together only if someone wants debug output, as progress can be reported
  // often.
  if (qv::sys::DebugOutputWanted())
    OutputDebugStringW((u"TVuvAzadComObject.DoOnProgress: " + LogNumber(current) + u" / " +
                        LogNumber(total) + u" \"" + std::u16string(functionName) + u"\"")
                           .c_str());
  // For a single sink the list is not fetched, which saves a lock and a copy per call.
  ForEachSink(sink, sink ? std::vector<CComPtr<IUnknown>>{} : Sinks(),
              [&](IUnknown* each) { InvokeOnProgress(each, current, total, functionName); });
}

void TVuvAzadComObject::DoOnServerProgress(LONG time, std::u16string_view text, IUnknown* sink) {
  if (qv::sys::DebugOutputWanted())
    OutputDebugStringW((u"TVuvAzadComObject.DoOnServerProgress: " + LogNumber(time) + u" \"" +
                        std::u16string(text) + u"\"")
                           .c_str());
  ForEachSink(sink, sink ? std::vector<CComPtr<IUnknown>>{} : Sinks(),
              [&](IUnknown* each) { InvokeOnServerProgress(each, time, text); });
}

void TVuvAzadComObject::DoOnMessage(std::u16string_view text) {
  ForEachSink(nullptr, Sinks(), [&](IUnknown* each) { InvokeOnMessage(each, text); });
}

// The one place where an outcome is judged and passed on. session is null for the result of a call
// and points to a generation for a keep-alive verdict; only the latter can be dropped as outdated.
void TVuvAzadComObject::DoFuncFinished(HRESULT code, IUnknown* sink, const std::uint64_t* session) {
  Log(u"[TVuvAzadComObject.DoFuncFinished] ResultCode = " + LogHex8(code) +
      u", Has CallbackInterface = " + (sink ? u"True" : u"False"));
  {
    // Covers the checks and the marking together, so two failures arriving at once cannot both
    // mark the link. It ends before the sinks are called, which leaves them free to call back into
    // the link.
    std::lock_guard lock(disconnectMutex_);
    if (session && *session != sessionGeneration_) {
      Log(u"[TVuvAzadComObject.DoFuncFinished] The verdict is about an earlier session. Dropped.");
      return;
    }
    // Once the link is marked, further outcomes, successes included, stay silent until
    // BeginNewSession or EnterSession clears the mark.
    if (disconnected_) {
      Log(u"[TVuvAzadComObject.DoFuncFinished] Already disconnected. Bypass.");
      return;
    }
    // Stored first, because DoOnDisconnected takes its code from here.
    pendingDisconnectCode_ = code;
    // These three codes end the session; other failures are only reported. The outcome that sets
    // the mark still goes on to the sinks below, so they hear of the loss once.
    if (code == kDisconnectedByAdminCode || code == kProxyTimeoutCode || code == kZrnAccessDeniedCode)
      DoOnDisconnected();
  }
  ForEachSink(sink, sink ? std::vector<CComPtr<IUnknown>>{} : Sinks(),
              [&](IUnknown* each) { InvokeOnDataAvailable(each, code); });
}

void TVuvAzadComObject::DoFuncSuccess(IUnknown* sink) {
  Log(u"[TVuvAzadComObject.DoFuncSuccess]");
  DoFuncFinished(0, sink);
}

void TVuvAzadComObject::DoFuncFailure(HRESULT code, IUnknown* sink) {
  Log(u"[TVuvAzadComObject.DoFuncFailure]");
  DoFuncFinished(code, sink);
}

// Handed to the keep-alive thread as its failure callback by StartPingThread, together with the
// generation the thread was started for.
void TVuvAzadComObject::DoSessionFailure(HRESULT code, std::uint64_t session) {
  Log(u"[TVuvAzadComObject.DoSessionFailure]");
  DoFuncFinished(code, nullptr, &session);
}

// Expects disconnectMutex_ to be held, as DoFuncFinished does, and does not lock it itself. The
// code is set before the flag, so whoever sees the flag finds the matching code.
void TVuvAzadComObject::DoOnDisconnected() {
  disconnectCode_ = pendingDisconnectCode_.load();
  disconnected_ = true;
  Log(u"[TVuvAzadComObject.DoOnDisconnected]");
}

void TVuvAzadComObject::OnSendingRequestToServer(LONG sessionId, LONG projectConnectionId,
                                                 std::u16string_view requestGuid, std::u16string_view functionName) {
  // Both strings are made once and lent to every sink; they are freed when this method returns,
  // after the last call.
  TempBstr guid(requestGuid);
  TempBstr function(functionName);
  for (const auto& sink : Sinks())
    if (auto reporter = Ask<IRequestReporter>(sink.get()))
      reporter->OnSendingRequestToServer(sessionId, projectConnectionId, guid.get(), function.get());
}

void TVuvAzadComObject::OnReceivedResponseFromServer(LONG sessionId, LONG projectConnectionId,
                                                     std::u16string_view requestGuid,
                                                     std::u16string_view functionName) {
  TempBstr guid(requestGuid);
  TempBstr function(functionName);
  for (const auto& sink : Sinks())
    if (auto reporter = Ask<IRequestReporter>(sink.get()))
      reporter->OnReceivedResponseFromServer(sessionId, projectConnectionId, guid.get(), function.get());
}

void TVuvAzadComObject::ReportResponseReceived(std::u16string_view requestGuid, std::u16string_view report) {
  TempBstr guid(requestGuid);
  TempBstr text(report);
  // Sinks that do not offer IRequestReporter are passed over.
  for (const auto& sink : Sinks())
    if (auto reporter = Ask<IRequestReporter>(sink.get())) reporter->UpdateRequestPerformanceInfo(guid.get(), text.get());
}

// --- Accessors of the threads ------------------------------------------------------------

VuvazadObjectProperties TVuvAzadComObject::GetProperties() {
  // Gives a copy, so a request keeps the values it began with even if they change while it runs.
  std::lock_guard lock(propertiesMutex_);
  return properties_;
}

std::shared_ptr<TCertCallbacks> TVuvAzadComObject::GetCertCallbacks() {
  std::lock_guard lock(storesMutex_);
  // The returned reference keeps these callbacks alive for the caller even if
  // InitInstConnSettStorages exchanges them meanwhile.
  return certCallbacks_;
}

std::shared_ptr<TCookieStore> TVuvAzadComObject::CookieStore() const {
  std::lock_guard lock(storesMutex_);
  return cookieStore_;
}

// The cookie store is shared by the object's request thread and its
// keep-alive thread (and, for the process-wide store, by other objects):
// every use goes through storesMutex_.
void TVuvAzadComObject::SetCookieFromHeadersToStore(const std::vector<std::u16string>& headers) {
  std::lock_guard lock(storesMutex_);
  // Filed under cookieUrl_, the same key GetCookieFromStore reads with; both read it under the
  // mutex that guards changes to it.
  cookieStore_->SetCookieFromHeadersToStore(headers, cookieUrl_);
}

void TVuvAzadComObject::GetCookieFromStore(std::u16string& text) {
  std::lock_guard lock(storesMutex_);
  text = cookieStore_->GetStoredCookie(cookieUrl_);
}

void TVuvAzadComObject::SetExternalCookie(std::u16string_view text) {
  Log(u"[TVuvAzadComObject.SetExternalCookie] -> " + std::u16string(text));
  std::lock_guard lock(storesMutex_);
  cookieStore_->SetExternalCookie(text, cookieUrl_);
}

// Separates this link from the process-wide stores, once; later calls return at the flag. Nothing
// is carried over here, so cookies and certificates set earlier remain in the shared objects.
void TVuvAzadComObject::InitInstConnSettStorages() {
  Log(u"[TVuvAzadComObject.InitInstConnSettStorages] was called");
  std::lock_guard lock(storesMutex_);
  if (ownStorages_) return;
  cookieStore_ = NewPrivateCookieStore();
  // A new store does not know the link's address yet. An empty cookieUrl_ means that none has been
  // set, and the step is left out.
  if (!cookieUrl_.empty()) cookieStore_->SetActiveUrl(cookieUrl_);
  certCallbacks_ = NewCertCallbacks();
  ownStorages_ = true;
  Log(u"[TVuvAzadComObject.InitInstConnSettStorages] Storages were created.");
}

void TVuvAzadComObject::SetExternalBasicAuthHeaderMode(int key) {
  Log(u"[TVuvAzadComObject.SetExternalBasicAuthHeaderMode] -> key = " + LogNumber(key));
  // Mode and external mark change under one lock, so CopySessionTo, which copies both under the
  // same mutex, cannot catch one without the other.
  std::lock_guard lock(propertiesMutex_);
  basicAuth_.mode = key;
  basicAuth_.external = true;
}

// --- Certificates -----------------------------------------------------------------------

void TVuvAzadComObject::ApplyExecutionMode(int mode) {
  Log(u"[TVuvAzadComObject.ApplyExecutionMode] execution mode index = " + LogNumber(mode));
  std::lock_guard lock(certificateMutex_);
  ApplyExecutionModeLocked(mode);
}

// Applies the mode stored in executionMode_ unless one was applied before. The test and the work
// share one lock, so two threads arriving together apply it once.
void TVuvAzadComObject::ApplyExecutionModeOnce() {
  std::lock_guard lock(certificateMutex_);
  if (!executionModeApplied_) ApplyExecutionModeLocked(executionMode_);
}

// Needs certificateMutex_ held by the caller. The properties' mutex and the stores' mutex are
// taken inside it, one after the other; code holding either of those must not come here, or two
// threads could block each other.
void TVuvAzadComObject::ApplyExecutionModeLocked(int mode) {
  executionMode_ = mode;
  {
    std::lock_guard lock(propertiesMutex_);
    // Mode 2 alone is non-interactive. Modes 0 and 1, and any number outside the table, leave
    // dialogs on.
    properties_.Interactive = mode != 2;
  }
  auto callbacks = GetCertCallbacks();
  callbacks->SetShowCertDlgFlag(mode != 2);
  executionModeApplied_ = true;
  // A certificate set from outside outranks the registry. The dialog setting above has already
  // been applied by then.
  if (externalClientCert_) return;
  static constexpr std::u16string_view kModes[] = {u"NOT_SPECIFIED", u"INTERACTIVE", u"NON_INTERACTIVE"};
  CertContextPtr certificate;
  // The range test comes first and guards the table index: mode 3 or -1 stops there and nothing is
  // loaded. If no certificate is found, the callbacks keep the one they have.
  if (mode >= 0 && mode <= 2 && TryLoadClientCertFromReg(CertificateSettingsKey(kModes[mode]), certificate) &&
      certificate) {
    callbacks->SetCertContext(certificate);
    callbacks->SetIsCertAppliedFlag(true);
  }
}

void TVuvAzadComObject::ApplyClientCertToCertCallbacks(CertContextPtr certificate, bool external) {
  Log(u"[TVuvAzadComObject.ApplyClientCertToCertCallbacks]");
  std::lock_guard lock(certificateMutex_);
  // An external certificate replaces anything, an internal one only another internal one. After an
  // external certificate has been set, an internal one is logged and ignored, and the flag stays
  // true.
  if (externalClientCert_ && !external) {
    Log(u"Trying to replace the external client certificate via applying internal certificate. Bypassed.");
    return;
  }
  externalClientCert_ = external;
  auto callbacks = GetCertCallbacks();
  // The certificate goes in before the flag that says it is applied; in the other order a request
  // could see the flag and find the old certificate.
  callbacks->SetCertContext(std::move(certificate));
  callbacks->SetIsCertAppliedFlag(true);
}

void TVuvAzadComObject::ApplyClientCertKeysToCertStore(const std::vector<std::uint8_t>& idKey,
                                                       const std::vector<std::uint8_t>& issuerKey) {
  std::lock_guard lock(certificateMutex_);
  // Keys always count as external, so neither the registry nor an internal certificate replaces
  // them afterwards.
  externalClientCert_ = true;
  auto callbacks = GetCertCallbacks();
  callbacks->SetCertKeys(idKey, issuerKey);
  callbacks->SetIsCertAppliedFlag(true);
}

CertContextPtr TVuvAzadComObject::GetClientCertFromStore() {
  Log(u"[TVuvAzadComObject.GetClientCertFromStore] was called.");
  return GetCertCallbacks()->GetCertContext();
}

void TVuvAzadComObject::GetClientCertKeysFromStore(std::vector<std::uint8_t>& idKey,
                                                   std::vector<std::uint8_t>& issuerKey) {
  Log(u"[TVuvAzadComObject.GetClientCertKeysFromStore] was called.");
  GetCertCallbacks()->GetCertKeys(idKey, issuerKey);
}

// --- Identity --------------------------------------------------------------------------

LONG TVuvAzadComObject::SessionId() const {
  std::lock_guard lock(identityMutex_);
  return sessionId_;
}

std::u16string TVuvAzadComObject::SessionToken() const {
  std::lock_guard lock(identityMutex_);
  return sessionToken_;
}

LONG TVuvAzadComObject::ProjectConnectionId() const {
  std::lock_guard lock(identityMutex_);
  return projectConnectionId_;
}

void TVuvAzadComObject::SetProjectConnectionId(LONG id) {
  std::lock_guard lock(identityMutex_);
  projectConnectionId_ = id;
}

// Forgets the session on this side without telling the server. Raising the generation, say from 7
// to 8, makes verdicts of a thread started at 7 void. The disconnected mark and its code stay, so
// the reason for a loss can still be read until a new session begins.
void TVuvAzadComObject::ResetSession() {
  {
    std::lock_guard lock(identityMutex_);
    sessionId_ = -1;
    sessionToken_.clear();
    projectConnectionId_ = -1;
  }
  sessionSecrets_.ForgetAll();
  std::lock_guard lock(disconnectMutex_);
  ++sessionGeneration_;
}

// Prepares for opening a session. The generation is not raised yet, so a thread of the last
// session may still mark the link; EnterSession clears that once the new session is known.
void TVuvAzadComObject::BeginNewSession() {
  {
    std::lock_guard lock(disconnectMutex_);
    disconnected_ = false;
    disconnectCode_ = 0;
  }
  // The proxy's logged-off cookie ended the last session; left in the
  // store, it would end the new one at its first request.
  std::lock_guard lock(storesMutex_);
  // Only the logged-off value triggers this; a live SMSESSION cookie is left in place. The entry
  // is then overwritten with an empty value under the same address.
  if (cookieStore_->GetStoredCookie(cookieUrl_).find(u"SMSESSION=LOGGEDOFF") != std::u16string::npos) {
    Log(u"[TVuvAzadComObject.BeginNewSession] The logged-off cookie of the last session is dropped.");
    cookieStore_->FillStore({u"SMSESSION="}, cookieUrl_);
  }
}

void TVuvAzadComObject::EnterSession(LONG sessionId, const std::u16string& token) {
  {
    // Id and token change under one lock with the project connection, so no reader finds the new
    // id beside the old project connection inside one locked section.
    std::lock_guard lock(identityMutex_);
    sessionId_ = sessionId;
    sessionToken_ = token;
    // A project connection belongs to the session it was made in.
    projectConnectionId_ = -1;
  }
  // A keep-alive thread of the last session may have marked it lost while
  // this one was being opened; from here on its verdicts are dropped.
  std::lock_guard lock(disconnectMutex_);
  // Raised in the same locked section that clears the mark: an old verdict comes either before it,
  // and is wiped here, or after it, and is dropped for its number.
  ++sessionGeneration_;
  disconnected_ = false;
  disconnectCode_ = 0;
}

// Counts up first and returns the new value: 41 gives 42. At 999999999 the next number is
// 1000000000, and every later call returns that same number again.
LONG TVuvAzadComObject::NextRequestNumber() {
  std::lock_guard lock(identityMutex_);
  // Stops at the limit the server accepts rather than wrapping to a
  // number it has seen.
  sequenceNumber_ = sequenceNumber_ >= 1000000000 ? 1000000000 : sequenceNumber_ + 1;
  return sequenceNumber_;
}

void TVuvAzadComObject::SetSequenceNumberForTesting(LONG value) {
  std::lock_guard lock(identityMutex_);
  sequenceNumber_ = value;
}

// Uses the object lock, which a request holds for its whole length, so this and the two getters
// below can wait until another thread's call has ended.
std::u16string TVuvAzadComObject::BaseUrl() const {
  std::lock_guard lock(lock_);
  return baseUrl_;
}

std::u16string TVuvAzadComObject::SessionServletUrl() const {
  std::lock_guard lock(lock_);
  return sessionServletUrl_;
}

std::u16string TVuvAzadComObject::AnonymousServletUrl() const {
  std::lock_guard lock(lock_);
  return anonymousServletUrl_;
}

bool TVuvAzadComObject::HasPingThread() const {
  std::lock_guard lock(threadMutex_);
  // Tells that a thread object is installed, not that it is still running.
  return pingThread_ != nullptr;
}

std::shared_ptr<THttpThr> TVuvAzadComObject::RequestThread() const {
  std::lock_guard lock(threadMutex_);
  return requestThread_;
}

void TVuvAzadComObject::SetRequestThread(std::shared_ptr<THttpThr> thread) {
  std::shared_ptr<THttpThr> previous;
  {
    std::lock_guard lock(threadMutex_);
    // Passing null, as QvapiInit does at its end, simply drops the reference. The old one is
    // swapped out under the mutex, so CancelRequest sees either the old thread or the new.
    previous = std::exchange(requestThread_, std::move(thread));
  }
  // Joined (if still running) outside the small lock, so CancelRequest
  // is never held up by it.
  previous.reset();
}

// The caller's reference keeps the component alive for the length of its use, even if QvapiRelease
// lets go of the member meanwhile. After a release the result is empty.
std::shared_ptr<TAdvWinHttp> TVuvAzadComObject::Http() const {
  std::lock_guard lock(threadMutex_);
  return http_;
}

}  // namespace qv::transport
