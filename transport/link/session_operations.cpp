// The members of the server interface that the link implements itself:
// opening a session, logging in and out, releasing, the keep-alive switch,
// the generic calls and cancelling.
#include "platform/locks/checker.h"
#include "platform/system/machine.h"
#include "platform/text/utf.h"
#include "shared/log/secret_mask.h"
#include "shared/log/transport_log.h"
#include "shared/settings/product_settings.h"
#include "transport/http/adv_win_http.h"
#include "transport/http/cookie_store.h"
#include "transport/http/http_log.h"
#include "transport/link/result_text.h"
#include "transport/link/vuvazad_com_object.h"
#include "transport/ping/keep_alive_time.h"
#include "transport/ping/ping_thr.h"
#include "transport/wire/web_params.h"

namespace qv::transport {
namespace {

// Each call fetches the log anew through TransportLog(), so these two helpers keep no state of
// their own.
void Log(std::u16string_view line) { shared::TransportLog().Log(line); }
void LogError(std::u16string_view line) { shared::TransportLog().LogError(line); }

// Longest computer name Login sends, counted in char units of the std::string: a plain 20-letter
// name goes out as its first 16 letters.
constexpr std::size_t kComputerNameLimit = 16;

// How many object locks the calling thread holds (of any link object).
thread_local int lockDepth = 0;

// Links whose keep-alive threads were stopped while this thread held some
// link's lock: their threads are freed when its outermost lock ends, which
// need not be a lock of theirs.
std::vector<std::shared_ptr<TVuvAzadComObject>>& RetiringLinks() {
  // Made on a thread's first use and touched by that thread alone, so it needs no mutex. The
  // shared pointers keep the listed links alive until ObjectLock's destructor has worked through
  // them.
  thread_local std::vector<std::shared_ptr<TVuvAzadComObject>> links;
  return links;
}

}  // namespace

// Sets the servlet addresses from initText, then sends one GET to the session servlet and checks
// the answer. A denied access resets the session and is rethrown; an EOleSysError is logged and
// rethrown with the session left as it is; any other standard exception resets the session and
// also reports a failure to the sinks.
void TVuvAzadComObject::QvapiInit(std::u16string_view initText) {
  // Held although no session exists yet: the HTTP component that Init
  // replaces may be in use by a call of another thread.
  ObjectLock lock(*this);
  Log(u"QvapiInit started");
  try {
    BuildServletUrls(initText);
    const TRequestMetadata metadata =
        FillRequestMetadata(u"QvapiInit", GetProperties().AcceptCompressed, kConnectionTimeoutName);
    // Shared by the good and the bad path, so that progress reaches 100 and the request thread's
    // reference is dropped however the exchange ends. Without it a failed exchange would leave
    // requestThread_ set.
    auto finish = [this] {
      DoOnProgress(u"QvapiInit", 100, 100, nullptr);
      SetRequestThread(nullptr);
      DoFuncSuccess(nullptr);
    };
    try {
      PostData(sessionServletUrl_, u"", metadata, nullptr, kRequestGet | kSessionOpeningRequest);
      std::u16string answer;
      WaitForRequest(u"QvapiInit", answer, true);
      // The thread's own result is checked before the text, so that a transport failure is
      // reported as such and not as an unreadable answer.
      CheckThreadResult();
      CheckAnswerText(answer, u"QvapiInit");
    } catch (...) {
      finish();
      throw;
    }
    finish();
  } catch (const EZrnAccessDeniedError& failure) {
    LogError(u"QvapiInit failed: " + LogText(failure.what()));
    ResetSession();
    throw;
  } catch (const EOleSysError& failure) {
    LogError(u"QvapiInit failed: " + LogText(failure.what()));
    throw;
  } catch (const std::exception& failure) {
    LogError(u"QvapiInit failed: " + LogText(failure.what()));
    ResetSession();
    DoFuncFailure(0, nullptr);
    throw;
  }
}

// Sets the same addresses as QvapiInit but goes through Invoke with one wide text in and one back.
// settings is written after Invoke has returned, so a failing call leaves the caller's string as
// it was.
void TVuvAzadComObject::QvapiInitEx(std::u16string_view initText, std::u16string& settings) {
  ObjectLock lock(*this);
  Log(u"QvapiInitEx started");
  try {
    BuildServletUrls(initText);
    TArrayOfVariant results;
    Invoke({InvokeValue::WideText(std::u16string(initText))}, {InvokeValue::OfKind(kWideTextKind)},
           u"GetServerSettings", results, kInvokeUnchecked);
    settings = ResultText(results, 0);
  } catch (const EOleSysError& failure) {
    LogError(u"GetServerSettings failed: " + LogText(failure.what()));
    throw;
  } catch (const std::exception& failure) {
    LogError(u"GetServerSettings failed: " + LogText(failure.what()));
    ResetSession();
    throw;
  }
}

// Works in a fixed order: clear what the last session left, post the record with the computer
// name, read five results, publish the new identity through EnterSession, then start the
// keep-alive thread with that identity. The object lock is held from start to end, so no other
// request of this link runs in between.
void TVuvAzadComObject::Login(std::u16string_view loginRecord, std::u16string& loginAnswer) {
  ObjectLock lock(*this);
  Log(u"Login started");
  // A copy taken under the properties' own mutex: a change made by another thread during the login
  // does not reach this request.
  const VuvazadObjectProperties properties = GetProperties();
  TRequestMetadata metadata = FillRequestMetadata(u"Login", properties.AcceptCompressed, kConnectionTimeoutName);
  metadata.ForceSecurePort = properties.ForceSecurePort;
  // Has to precede the exchange: while the link is still marked disconnected, DoFuncFinished drops
  // every outcome, and this call's result would not reach the sinks.
  BeginNewSession();
  DoOnProgress(u"Login", 1, 100, nullptr);
  // Stays 0 unless the exchange below succeeds, so a failed login does not keep the interval of
  // the session before it.
  pingInterval_ = 0;
  try {
    RunExchange([&] {
      std::string computer = qv::sys::ComputerName();
      if (computer.size() > kComputerNameLimit) computer.resize(kComputerNameLimit);
      const InvokeValues inputs = {InvokeValue::WideText(std::u16string(loginRecord)),
                                   InvokeValue::Text(qv::text::Utf8ToUtf16(computer))};
      // The order here fixes the indexes read below: 0 is the login answer, 1 the session id, 2
      // the token, 3 the ping interval and 4 the only-ping timeout. Moving an entry means changing
      // its index too.
      const InvokeValues outputs = {InvokeValue::OfKind(kWideTextKind), InvokeValue::OfKind(kIntegerKind),
                                    InvokeValue::OfKind(kTextKind), InvokeValue::OfKind(kInt64Kind),
                                    InvokeValue::OfKind(kInt64Kind)};
      std::u16string text = QvWebParamsString::BuildRequestText(metadata, inputs, outputs);
      TArrayOfVariant results;
      PostAndReadAnswer(GetFunctionUrl(u"Login") + std::u16string(kTreatmentPath), std::move(text), metadata, nullptr,
                        u"Login", true, results, outputs);
      const std::u16string token = ResultText(results, 2);
      // Registered before the token is used anywhere else; ResetSession forgets it again.
      sessionSecrets_.Add(token);
      const LONG sessionId = static_cast<LONG>(ResultInt64(results, 1));
      const std::int64_t pingInterval = ClampKeepAliveMs(ResultInt64(results, 3));
      const std::int64_t onlyPingTimeout = ClampKeepAliveMs(ResultInt64(results, 4));
      // Filled before the session is entered, so the caller gets the server's text even when the
      // id is -1 and no session was opened.
      loginAnswer = ResultText(results, 0);
      EnterSession(sessionId, token);
      pingInterval_ = pingInterval;
      onlyPingTimeout_ = onlyPingTimeout;
      // The metadata was filled in before the session existed. The keep-alive thread gets a copy,
      // so id and token must be put in first or its pings would carry the old identity.
      metadata.SessionId = sessionId;
      metadata.SessionToken = token;
      metadata.ProjectConnectionId = -1;

      // The forced secure port applies to the login request alone; the pings are sent without it.
      metadata.ForceSecurePort = false;
      StartPingThread(metadata, onlyPingTimeout, pingInterval);
    });
  } catch (...) {
    RethrowCallFailure(u"Login");
  }
  Log(u"Login finished");
}

// Replaces the keep-alive thread. It must run after EnterSession, because the thread is tied to
// the session generation current at this moment. When the id is -1 or the product setting turns
// pings off, the old thread is still stopped and no new one takes its place.
void TVuvAzadComObject::StartPingThread(TRequestMetadata metadata, std::int64_t onlyPingTimeout,
                                        std::int64_t pingInterval, bool keepConnection) {
  FreePingThread();
  // An answer without a session (a login the server turned down, as for a
  // client version it does not take) has nothing to keep alive.
  if (metadata.SessionId == -1) {
    Log(u"No session was opened: no keep-alive thread.");
    return;
  }
  // The comparison is exact: a stored "y" or "1" switches the thread off just as "N" does.
  if (shared::ReadProductRegValue(settings::kSection, settings::kPingEnable, u"Y") != u"Y") return;
  std::uint64_t session;
  {
    // The number later tells whose verdict arrives. If the thread starts at generation 5 and a new
    // login raises it to 6, a failure reported with 5 is dropped in DoFuncFinished.
    std::lock_guard disconnectLock(disconnectMutex_);
    session = sessionGeneration_;
  }
  // shared_from_this requires that a shared_ptr already owns the link; on an object made any other
  // way it throws.
  auto ping = std::make_shared<TPingThr>(
      shared_from_this(), std::move(metadata), sessionServletUrl_ + std::u16string(kTreatmentPath), onlyPingTimeout,
      pingInterval, [this, session](HRESULT code) { DoSessionFailure(code, session); });
  // The thread's owner may already have asked to keep the session alive.
  ping->SetKeepConnection(keepConnection);
  // Published only once started: if Start throws, pingThread_ stays empty and FreePingThread has
  // nothing to stop.
  ping->Start();
  std::lock_guard threadLock(threadMutex_);
  pingThread_ = std::move(ping);
}

// Opens a session as Login does, but posts to the session servlet, and hands the id back as
// decimal text, so id 1234 becomes "1234". The text is empty on every failure. The keep-alive wish
// set earlier through PingToServer is carried over to the new thread.
void TVuvAzadComObject::DSApiConnect(std::u16string_view request, std::u16string& sessionIdText) {
  sessionIdText.clear();
  ObjectLock lock(*this);
  Log(u"DSApi_Connect started");
  TRequestMetadata metadata =
      FillRequestMetadata(u"DSApi_Connect", GetProperties().AcceptCompressed, kConnectionTimeoutName);
  // A new session is not the one the server ended.
  BeginNewSession();
  DoOnProgress(u"DSApi_Connect", 1, 100, nullptr);
  try {
    RunExchange([&] {
      const InvokeValues inputs = {InvokeValue::WideText(std::u16string(request))};
      // There is no answer text here, so each index is one lower than in Login, except that the id
      // is 0 and the token 1.
      const InvokeValues outputs = {InvokeValue::OfKind(kIntegerKind), InvokeValue::OfKind(kTextKind),
                                    InvokeValue::OfKind(kInt64Kind), InvokeValue::OfKind(kInt64Kind)};
      std::u16string text = QvWebParamsString::BuildRequestText(metadata, inputs, outputs);
      TArrayOfVariant results;
      PostAndReadAnswer(sessionServletUrl_ + std::u16string(kTreatmentPath), std::move(text), metadata, nullptr,
                        u"DSApi_Connect", true, results, outputs);
      const std::u16string token = ResultText(results, 1);
      sessionSecrets_.Add(token);
      const LONG sessionId = static_cast<LONG>(ResultInt64(results, 0));
      const std::int64_t pingInterval = ClampKeepAliveMs(ResultInt64(results, 2));
      const std::int64_t onlyPingTimeout = ClampKeepAliveMs(ResultInt64(results, 3));
      EnterSession(sessionId, token);
      onlyPingTimeout_ = onlyPingTimeout;
      metadata.SessionId = sessionId;
      metadata.SessionToken = token;
      metadata.ProjectConnectionId = -1;
      StartPingThread(metadata, onlyPingTimeout, pingInterval, keepConnection_);
      // Written last, so a filled text means that the identity is entered and the keep-alive step
      // is done.
      sessionIdText = qv::text::Utf8ToUtf16(std::to_string(sessionId));
    });
  } catch (...) {
    sessionIdText.clear();
    Log(u"DSApi_Connect finished");
    RethrowCallFailure(u"DSApi_Connect");
  }
  Log(u"DSApi_Connect finished");
}

// Stops the pings, sends Logout, then clears the local session. The call to the server may throw;
// the exception still reaches the caller, after the guard has done its work.
void TVuvAzadComObject::Logout() {
  // Whatever the server says, this side of the session is over.
  struct Reset {
    TVuvAzadComObject* self;
    // Runs on return and on exception alike. The second FreePingThread covers a thread started by
    // another call in the meantime; when there is none it returns at once.
    ~Reset() {
      self->ResetSession();
      self->FreePingThread();
    }
  } reset{this};
  // Stopped first: a ping that reached the server after the Logout would be
  // refused and reported as a lost session after this call succeeded.
  FreePingThread();
  InvokeInputsOnly({}, u"Logout", kInvokeChecked);
}

// Ends the use of the link without letting an exception out, as noexcept would otherwise end the
// process. The pings stop first, so none goes out with a session that is being cleared.
void TVuvAzadComObject::QvapiRelease() noexcept {
  try {
    ObjectLock lock(*this);
    FreePingThread();
    // Has its own handler so that a failing notification does not skip the resets below.
    try {
      DoFuncSuccess(nullptr);
    } catch (const std::exception& failure) {
      LogError(u"TVuvAzadComObject.QvapiRelease: DoFuncSuccess() failed - " + LogText(failure.what()));
    }
    keepConnection_ = false;
    ResetSession();
    credentialSecrets_.ForgetAll();
    statistics_.LogStatistics();
    // The component ends after the lock is let go (its end takes its own
    // transfer lock).
    std::shared_ptr<TAdvWinHttp> released;
    // Locals are destroyed in reverse order: threadLock, declared after released, opens the mutex
    // first, and the component ends afterwards. From here on Http() returns an empty pointer.
    std::lock_guard threadLock(threadMutex_);
    released = std::move(http_);
  } catch (const std::exception& failure) {
    LogError(u"TVuvAzadComObject.QvapiRelease failed - " + LogText(failure.what()));
  } catch (...) {
    LogError(u"TVuvAzadComObject.QvapiRelease failed");
  }
}

// Sends no ping itself; it switches whether the keep-alive thread should hold the session. Only
// emptiness counts: any non-empty text, even "0", means yes. The choice is also remembered for the
// next DSApiConnect.
void TVuvAzadComObject::PingToServer(std::u16string_view keepFlag) {
  ObjectLock lock(*this);
  Log(u"PingToServer started");
  try {
    DoOnProgress(u"PingToServer", 1, 100, nullptr);
    const bool keep = !keepFlag.empty();
    {
      // The object lock is not enough here, since FreePingThread can take the pointer away from a
      // caller that does not hold it.
      std::lock_guard threadLock(threadMutex_);
      if (pingThread_) pingThread_->SetKeepConnection(keep);
    }
    keepConnection_ = keep;
  } catch (const std::exception& failure) {
    LogError(u"PingToServer failed: " + LogText(failure.what()));
    throw;
  }
}

// One text in, one text out, for a function named by the caller. Only the exact name
// GetLastChangeTimeRequest goes unchecked; every other name is a checked call.
void TVuvAzadComObject::GenericFRecCall(std::u16string_view functionName, std::u16string_view request,
                                        std::u16string& answer) {
  const std::uint8_t flags = functionName == u"GetLastChangeTimeRequest" ? kInvokeUnchecked : kInvokeChecked;
  InvokeSimple(request, answer, flags, functionName);
}

void TVuvAzadComObject::GenericStreamDownloadCall(std::u16string_view functionName, std::u16string_view request,
                                                  std::u16string_view localPath, std::u16string& answer,
                                                  std::u16string_view timeoutName) {
  // Invoke gets only the factory's address, so the factory has to live on this frame until the
  // call returns. The path is turned into UTF-8 for it.
  TFileTransferThreadFactory factory({FileTransferDirection::kDownload, qv::text::Utf16ToUtf8(localPath), {}});
  TArrayOfVariant results;
  Invoke({InvokeValue::WideText(std::u16string(request))}, {InvokeValue::OfKind(kWideTextKind)}, functionName,
         results, kInvokeChecked, &factory, timeoutName);
  answer = ResultText(results, 0);
}

// The upload twin of the download call; the timeout is fixed here, while the download lets its
// caller choose one.
void TVuvAzadComObject::GenericStreamUploadCall(std::u16string_view functionName, std::u16string_view request,
                                                std::u16string_view localPath, std::u16string& answer) {
  TFileTransferThreadFactory factory({FileTransferDirection::kUpload, qv::text::Utf16ToUtf8(localPath), {}});
  TArrayOfVariant results;
  Invoke({InvokeValue::WideText(std::u16string(request))}, {InvokeValue::OfKind(kWideTextKind)}, functionName,
         results, kInvokeChecked, &factory, kConnectionTimeoutName);
  answer = ResultText(results, 0);
}

// Gives another link the same session, addresses and properties, with an HTTP component of its own
// and without a keep-alive thread. Cookies are not copied; only the active address is set in the
// copy's store.
void TVuvAzadComObject::CopySessionTo(TVuvAzadComObject& copy) const {
  // Needed before the locks: locking the same mutexes twice in one scoped_lock is not allowed.
  if (&copy == this) return;
  // scoped_lock takes both without deadlock, even if another thread copies in the opposite
  // direction at the same moment. The pairs below follow the same pattern.
  std::scoped_lock locks(lock_, copy.lock_);
  {
    std::scoped_lock properties(propertiesMutex_, copy.propertiesMutex_);
    copy.properties_ = properties_;
    copy.basicAuth_ = basicAuth_;
  }
  {
    std::scoped_lock identity(identityMutex_, copy.identityMutex_);
    copy.sessionId_ = sessionId_;
    copy.sessionToken_ = sessionToken_;
    copy.sessionSecrets_.Add(sessionToken_);
    copy.projectConnectionId_ = projectConnectionId_;
  }
  copy.recording_ = recording_;
  copy.testPath_ = testPath_;
  copy.sessionServletUrl_ = sessionServletUrl_;
  copy.baseUrl_ = baseUrl_;
  copy.anonymousServletUrl_ = anonymousServletUrl_;
  copy.functionPaths_ = functionPaths_;
  copy.keepConnection_ = false;
  {
    std::scoped_lock stores(storesMutex_, copy.storesMutex_);
    copy.cookieUrl_ = cookieUrl_;
    if (!copy.cookieUrl_.empty()) copy.cookieStore_->SetActiveUrl(copy.cookieUrl_);
  }
  auto http = std::make_shared<TAdvWinHttp>();
  std::lock_guard threadLock(copy.threadMutex_);
  copy.http_ = std::move(http);
}

// Takes no object lock: the running request holds it until it ends, so waiting for it would mean
// waiting for the very call to be cancelled.
void TVuvAzadComObject::CancelRequest() {
  // The thread is held here by shared ownership: the call that waits for
  // it may free its own reference meanwhile.
  std::shared_ptr<THttpThr> thread;
  {
    std::lock_guard lock(threadMutex_);
    thread = requestThread_;
    // The request is on its way but has no thread yet, so the wish is left as a flag. With neither
    // thread nor posting, nothing is recorded and a later request is not affected.
    if (!thread && posting_) cancelPending_ = true;
  }
  if (thread) thread->Cancel();
}

// Takes the thread out of the member, stops it, waits for its end and parks it for freeing. As the
// swap happens under the mutex, two callers cannot both stop the same thread; the second finds
// none and returns.
void TVuvAzadComObject::FreePingThread() {
  Log(u"[TVuvAzadComObject.FreePingThread]");
  std::shared_ptr<TPingThr> thread;
  {
    std::lock_guard lock(threadMutex_);
    thread.swap(pingThread_);
  }
  if (!thread) return;
  try {
    // Both switches are set before Stop, so that the thread sees them while it is ending.
    thread->SetKeepConnection(false);
    thread->SetForceDisconnectByInactivity(true);
    Log(u"[TVuvAzadComObject.FreePingThread] fPingThread.Stop");
    thread->Stop();
    Log(u"[TVuvAzadComObject.FreePingThread] fPingThread.WaitFor");
    thread->WaitFor();
  } catch (const std::exception& failure) {
    LogError(u"TVuvAzadComObject.FreePingThread failed: " + LogText(failure.what()));
  }
  {
    // Reached after a failed stop too, so the reference is parked in either case.
    std::lock_guard lock(threadMutex_);
    retiredPingThreads_.push_back(std::move(thread));
  }
  if (lockDepth > 0) {
    // weak_from_this is used because the destructor also gets here through Close: no owner is left
    // then, the lock gives an empty pointer, and the threads are freed right away instead.
    if (auto self = weak_from_this().lock()) {
      RetiringLinks().push_back(std::move(self));
      return;
    }
  }
  FreeRetiredPingThreads();
}

void TVuvAzadComObject::FreeRetiredPingThreads() {
  std::vector<std::shared_ptr<TPingThr>> retired;
  {
    // Only the swap happens under the mutex. Destroying a thread object may release other objects,
    // and that must not run while threadMutex_ is held.
    std::lock_guard lock(threadMutex_);
    retired.swap(retiredPingThreads_);
  }
  if (!retired.empty()) Log(u"[TVuvAzadComObject.FreePingThread] fPingThread.Free");
  retired.clear();
}

TVuvAzadComObject::ObjectLock::ObjectLock(TVuvAzadComObject& object) : object_(object) {
  // Every request enters here; the exchange calls the server and tells the
  // progress sinks.
  qv::locks::AssertMayCallOut("a server-link request");
  object_.lock_.lock();
  ++lockDepth;
}

TVuvAzadComObject::ObjectLock::~ObjectLock() {
  // Lowered before anything is freed, so that a FreePingThread set off by the freeing sees the
  // true depth. With two nested locks the inner one goes from 2 to 1 and returns below; the outer
  // reaches 0 and frees.
  --lockDepth;
  object_.lock_.unlock();
  if (lockDepth != 0) return;
  object_.FreeRetiredPingThreads();
  // Freeing may let a link go, whose own ending stops no thread late: it
  // runs with no lock held.
  while (!RetiringLinks().empty()) {
    // The list is emptied into a local first, because letting a link go may add to it and would
    // disturb the loop. The outer while picks up whatever was added.
    std::vector<std::shared_ptr<TVuvAzadComObject>> links;
    links.swap(RetiringLinks());
    for (const auto& link : links) link->FreeRetiredPingThreads();
  }
}

}  // namespace qv::transport
