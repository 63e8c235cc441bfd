#pragma once
// TVuvAzadComObject: one link to one server. It keeps the session identity
// the server handed out, the server's URLs, the connection settings, a lock
// and the callback sinks of its client, and turns every server call into
// one HTTP request on a request thread (Invoke), waiting for the answer on
// the caller's thread while reporting progress, then decoding the answer
// or raising the server's error. The session operations (open, log in and
// out, release, keep-alive switch, generic calls, cancel) are built on it.
//
// Ownership: request threads, the keep-alive thread and its invoker hold
// the object through a shared pointer, so it is always made by Create<T>.
// The COM face that exposes it calls Close() when its client lets go.
//
// Threads: Invoke and the operations that send hold the object's lock (a
// recursive one, since a sink may call back into the object) for the whole
// exchange. CancelRequest takes only the small lock of the current request
// thread, which it keeps alive by shared ownership while it cancels it.
//
// Sinks are called from foreign threads: progress and data-available
// callbacks of a call on the caller's thread; `IRequestReporter` on the
// request thread; what the keep-alive thread learnt (messages, a lost
// session) on the invoker thread.
//
// Failures are raised as exceptions; the COM face turns them into the
// member's HRESULT and error information (exception_hresult.h). A call
// whose exchange failed never ends as a success.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_ptr.h"
#include "shared/log/log_secrets.h"
#include "transport/callback/vuvazad_object.h"
#include "transport/errors/transport_errors.h"
#include "transport/http/cert_context.h"
#include "transport/link/observable_mutex.h"
#include "transport/request/http_thread_factory.h"
#include "transport/request/request_worker.h"
#include "transport/settings/timeout_list.h"
#include "transport/settings/transport_settings.h"
#include "transport/wire/invoke_value.h"
#include "transport/wire/owned_variant.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

class TAdvWinHttp;
class TCookieStore;
class TPingThr;

// Invoke flags.
inline constexpr std::uint8_t kInvokeCheckSession = 2;
inline constexpr std::uint8_t kInvokeAllowCompressed = 4;
inline constexpr std::uint8_t kInvokeChecked = 7;    // most calls
inline constexpr std::uint8_t kInvokeUnchecked = 5;  // calls that work without a session

inline constexpr std::u16string_view kTreatmentPath = u"/QvAPI_GeneralWebTreatment";

class TVuvAzadComObject : public IVuvazadObject,
                          public TRequestReporterPoint,
                          public std::enable_shared_from_this<TVuvAzadComObject> {
 public:
  template <class T, class... Args>
  static std::shared_ptr<T> Create(Args&&... args) {
    auto object = std::shared_ptr<T>(new T(std::forward<Args>(args)...));
    static_cast<TVuvAzadComObject*>(object.get())->Initialize();
    return object;
  }
  ~TVuvAzadComObject() override;
  TVuvAzadComObject(const TVuvAzadComObject&) = delete;
  TVuvAzadComObject& operator=(const TVuvAzadComObject&) = delete;

  // Stops the keep-alive thread and a request in flight; the threads then
  // let go of the object. Safe to call more than once.
  void Close();

  // --- Sinks -------------------------------------------------------------------
  // The sinks of the client. The COM face may answer its connection point's
  // sinks instead.
  DWORD Advise(IUnknown* sink);
  void Unadvise(DWORD cookie);
  virtual std::vector<CComPtr<IUnknown>> Sinks() const;
  // A client object advised more than once (on the object and on its
  // connection points, through any of its interfaces) is one sink: each
  // event is offered to it once, and it answers for the interfaces it has.
  // The first entry of each object is kept, in order.
  static std::vector<CComPtr<IUnknown>> OncePerObject(std::vector<CComPtr<IUnknown>> sinks);
  // Some sink wants to hear a call while it runs, so that the call needs
  // the link's thread (call_attention.h).
  bool SinksFollowRunningCalls() const;

  // --- Server calls ---------------------------------------------------------------
  // `outputs` gives the kinds of the results; `results` gets one value per
  // output. A null factory is the plain request thread.
  void Invoke(const InvokeValues& inputs, const InvokeValues& outputs, std::u16string_view functionName,
              TArrayOfVariant& results, std::uint8_t flags, THTTPThreadFactory* factory = nullptr,
              std::u16string_view timeoutName = kConnectionTimeoutName);
  void InvokeSimple(std::u16string_view input, std::u16string& output, std::uint8_t flags,
                    std::u16string_view functionName);
  void InvokeRequestOnly(std::u16string_view input, std::u16string_view functionName, std::uint8_t flags);
  void InvokeInputsOnly(const InvokeValues& inputs, std::u16string_view functionName, std::uint8_t flags);

  // --- Session operations -----------------------------------------------------------
  void QvapiInit(std::u16string_view initText);
  void QvapiInitEx(std::u16string_view initText, std::u16string& settings);
  void Login(std::u16string_view loginRecord, std::u16string& loginAnswer);
  // Opens an administration session through the session servlet; `sessionId`
  // gets the new session id as decimal text.
  void DSApiConnect(std::u16string_view request, std::u16string& sessionId);
  void Logout();
  void QvapiRelease() noexcept;
  // A password or key the link was given: masked in every log until the
  // link is released.
  void RegisterCredentialSecret(std::u16string_view secret) { credentialSecrets_.Add(secret); }
  void PingToServer(std::u16string_view keepFlag);
  void GenericFRecCall(std::u16string_view functionName, std::u16string_view request, std::u16string& answer);
  void GenericStreamDownloadCall(std::u16string_view functionName, std::u16string_view request,
                                 std::u16string_view localPath, std::u16string& answer,
                                 std::u16string_view timeoutName = kConnectionTimeoutName);
  void GenericStreamUploadCall(std::u16string_view functionName, std::u16string_view request,
                               std::u16string_view localPath, std::u16string& answer);
  // Makes `copy` a second link into this object's session: same settings,
  // URLs, identity and routes, but its own HTTP client, no keep-alive
  // thread and the keep-connection mode off, so the two run requests side
  // by side.
  void CopySessionTo(TVuvAzadComObject& copy) const;
  // Any thread, without the object's lock.
  void CancelRequest();
  void FreePingThread();

  // --- URLs and settings ---------------------------------------------------------------
  void BuildServletUrls(std::u16string_view initText);
  std::u16string GetServerURL(std::u16string_view initText, std::u16string_view gatewayFileName,
                              std::u16string_view servletPath) const;
  void Init(std::u16string_view sessionServletUrl);
  std::u16string GetFunctionUrl(std::u16string_view functionName) const;
  // Routes a function to a servlet path of its own ("/servlet/anonymous").
  void AddFunctionPath(std::u16string functionName, std::u16string servletPath);

  void ApplyExecutionMode(int mode);
  // The mode applied so far (0 by default), unless one was applied already.
  void ApplyExecutionModeOnce();
  void ApplyClientCertToCertCallbacks(CertContextPtr certificate, bool external);
  void ApplyClientCertKeysToCertStore(const std::vector<std::uint8_t>& idKey,
                                      const std::vector<std::uint8_t>& issuerKey);
  CertContextPtr GetClientCertFromStore();
  void GetClientCertKeysFromStore(std::vector<std::uint8_t>& idKey, std::vector<std::uint8_t>& issuerKey);
  void InitInstConnSettStorages();
  void SetExternalCookie(std::u16string_view text);
  void SetExternalBasicAuthHeaderMode(int key);

  // --- State, for the COM face and tests ---------------------------------------------
  LONG SessionId() const;
  std::u16string SessionToken() const;
  LONG ProjectConnectionId() const;
  void SetProjectConnectionId(LONG id);
  std::u16string BaseUrl() const;
  std::u16string SessionServletUrl() const;
  std::u16string AnonymousServletUrl() const;
  bool Disconnected() const { return disconnected_; }
  HRESULT DisconnectCode() const { return disconnectCode_; }
  bool HasPingThread() const;
  std::int64_t PingInterval() const { return pingInterval_; }
  std::int64_t OnlyPingTimeout() const { return onlyPingTimeout_; }
  bool KeepConnection() const { return keepConnection_; }
  LONG NextRequestNumber();
  void SetSequenceNumberForTesting(LONG value);
  // Guards the execution mode and whose client certificate applies; a
  // test holds it to see a call on another thread wait for it.
  ObservableMutex& CertificateLockForTesting() const { return certificateMutex_; }
  // Lets settings the client made through the server interface reach the
  // properties (credentials, proxies, the secure login port).
  template <class Fn>
  void UpdateProperties(Fn&& change) {
    std::lock_guard lock(propertiesMutex_);
    change(properties_);
  }

  // --- IVuvazadObject -------------------------------------------------------------
  void DoOnProgress(std::u16string_view functionName, LONG current, LONG total, IUnknown* sink) override;
  void DoFuncFailure(HRESULT code, IUnknown* sink) override;
  void DoFuncSuccess(IUnknown* sink) override;
  void DoOnServerProgress(LONG time, std::u16string_view text, IUnknown* sink) override;
  void DoOnMessage(std::u16string_view text) override;
  void DoOnDisconnected() override;
  // What a keep-alive thread found, for the session it was started for: a
  // verdict about an earlier session is dropped, so it never marks a later
  // one lost nor reaches its sinks.
  void DoSessionFailure(HRESULT code, std::uint64_t session);
  VuvazadObjectProperties GetProperties() override;
  TVuvazadStatistics& GetStatistics() override { return statistics_; }
  TRequestReporterPoint& GetConnectionPoint() override { return *this; }
  std::shared_ptr<TCertCallbacks> GetCertCallbacks() override;
  std::uintptr_t GetOwnerWindow() override { return 0; }
  TRequestWorker* RequestWorker() override { return &requestWorker_; }
  void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headers) override;
  void GetCookieFromStore(std::u16string& text) override;

  // --- TRequestReporterPoint (on the request thread) -----------------------------------
  void OnSendingRequestToServer(LONG sessionId, LONG projectConnectionId, std::u16string_view requestGuid,
                                std::u16string_view functionName) override;
  void OnReceivedResponseFromServer(LONG sessionId, LONG projectConnectionId, std::u16string_view requestGuid,
                                    std::u16string_view functionName) override;

 protected:
  TVuvAzadComObject();
  virtual void Initialize();

  // What the concrete links answer.
  virtual IID EventInterface() const = 0;
  virtual std::u16string GatewayFileName() const = 0;
  virtual std::u16string SessionServletPath() const = 0;
  virtual std::u16string DefaultServletPath() const { return u"/servlet/qvservlet"; }
  // Each asks the sink for the progress interface; a sink without it is
  // skipped.
  virtual void InvokeOnProgress(IUnknown* sink, LONG current, LONG total, std::u16string_view text);
  virtual void InvokeOnDataAvailable(IUnknown* sink, HRESULT code);
  virtual void InvokeOnServerProgress(IUnknown* sink, LONG time, std::u16string_view text);
  virtual void InvokeOnMessage(IUnknown* sink, std::u16string_view text);

  // The pipeline.
  virtual void PostData(std::u16string url, std::u16string requestText, const TRequestMetadata& metadata,
                        THTTPThreadFactory* factory, TRequestOptions options = kDefaultRequestOptions);
  TRequestMetadata FillRequestMetadata(std::u16string_view functionName, bool compressed,
                                       std::u16string_view timeoutName);
  void CheckDisconnected();
  void WaitForRequest(std::u16string_view functionName, std::u16string& answer, bool reportEstimates);
  void CheckThreadResult();
  void CheckAnswerText(std::u16string& answer, std::u16string_view functionName);
  // With `firstText`, a text first result goes there instead of into
  // results[0] (see QvWebParamsString::ConsumeServerAnswer).
  // `mayHoldZero`: see QvWebParamsString::ConsumeServerAnswer.
  void ProcessAnswer(const TRequestMetadata& metadata, std::u16string answer, bool strict,
                     TArrayOfVariant& results, const InvokeValues& outputs, std::u16string* firstText = nullptr,
                     bool mayHoldZero = true);
  // Post, wait, check the thread's result and decode the answer: the round
  // trip every call with decoded results makes.
  void PostAndReadAnswer(std::u16string url, std::u16string requestText, const TRequestMetadata& metadata,
                         THTTPThreadFactory* factory, std::u16string_view functionName, bool strict,
                         TArrayOfVariant& results, const InvokeValues& outputs,
                         std::u16string* firstText = nullptr);
  // Invoke, with the first result handed on as text when `firstText` is
  // given.
  void InvokeCall(const InvokeValues& inputs, const InvokeValues& outputs, std::u16string_view functionName,
                  TArrayOfVariant& results, std::uint8_t flags, THTTPThreadFactory* factory,
                  std::u16string_view timeoutName, std::u16string* firstText);
  // Runs the exchange; the request thread is let go and the sinks hear the
  // call's end whether or not it threw, and a failure still propagates.
  void RunExchange(const std::function<void()>& exchange);
  void ReportResponseReceived(std::u16string_view requestGuid, std::u16string_view report);
  void DoFuncFinished(HRESULT code, IUnknown* sink, const std::uint64_t* session = nullptr);
  // The common end of a failed exchange: a cancel keeps its code; every
  // other failure reaches the caller.
  [[noreturn]] void RethrowCallFailure(std::u16string_view functionName);
  void ResetSession();
  // A session is about to be opened: the lost mark of the last one and a
  // proxy's logged-off cookie no longer apply.
  void BeginNewSession();
  // The server handed out a new session: its identity, no project
  // connection yet, and a clean lost mark.
  void EnterSession(LONG sessionId, const std::u16string& token);
  std::shared_ptr<THttpThr> RequestThread() const;
  void SetRequestThread(std::shared_ptr<THttpThr> thread);
  std::shared_ptr<TAdvWinHttp> Http() const;
  std::shared_ptr<TCookieStore> CookieStore() const;

  mutable qv::locks::RecursiveMutex lock_{qv::locks::Rank::kServerLink, "server link"};

  // Holds lock_ for a whole operation. When the outermost one on a thread
  // ends, the keep-alive threads stopped meanwhile are freed: freeing one
  // joins its invoker thread, whose sink may itself be waiting for lock_.
  class ObjectLock {
   public:
    explicit ObjectLock(TVuvAzadComObject& object);
    ~ObjectLock();
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

   private:
    TVuvAzadComObject& object_;
  };
  void FreeRetiredPingThreads();

 private:
  void ReadTestMode();
  void ApplyExecutionModeLocked(int mode);
  // Replaces the keep-alive thread by one for the session in `metadata`,
  // unless there is no session or the machine's settings turn pinging off.
  void StartPingThread(TRequestMetadata metadata, std::int64_t onlyPingTimeout, std::int64_t pingInterval,
                       bool keepConnection = false);
  void RecordTestFile(const std::u16string& name, std::u16string_view text);

  // Identity; written under lock_, read by the COM face from any thread.
  mutable qv::locks::Mutex identityMutex_{qv::locks::Rank::kLeaf, "link identity"};
  LONG sessionId_ = -1;
  std::u16string sessionToken_;
  LONG projectConnectionId_ = -1;
  // Masked in the logs while the session lasts, or the link.
  shared::LogSecrets sessionSecrets_;
  shared::LogSecrets credentialSecrets_;
  LONG sequenceNumber_ = 0;

  std::u16string sessionServletUrl_;
  std::u16string baseUrl_;
  std::u16string anonymousServletUrl_;
  std::map<std::u16string, std::u16string> functionPaths_;

  mutable qv::locks::Mutex propertiesMutex_{qv::locks::Rank::kLeaf, "link properties"};
  VuvazadObjectProperties properties_;
  BasicAuthHeaderMode basicAuth_;
  TVuvazadStatistics statistics_;

  mutable qv::locks::Mutex sinksMutex_{qv::locks::Rank::kLeaf, "link sinks"};
  std::vector<std::pair<DWORD, CComPtr<IUnknown>>> sinks_;
  DWORD nextCookie_ = 1;

  mutable qv::locks::Mutex storesMutex_{qv::locks::Rank::kLeafOuter, "link stores"};
  std::shared_ptr<TCookieStore> cookieStore_;
  std::shared_ptr<TCertCallbacks> certCallbacks_;
  bool ownStorages_ = false;
  std::u16string cookieUrl_;

  mutable qv::locks::Mutex threadMutex_{qv::locks::Rank::kLeaf, "link threads"};
  std::shared_ptr<TAdvWinHttp> http_;
  std::shared_ptr<THttpThr> requestThread_;
  std::shared_ptr<TPingThr> pingThread_;
  // Stopped keep-alive threads waiting to be freed outside lock_.
  std::vector<std::shared_ptr<TPingThr>> retiredPingThreads_;
  // A thread is being made: its request may already be on the wire before
  // it is recorded above, so a cancel arriving then is kept for it.
  bool posting_ = false;
  bool cancelPending_ = false;
  // Runs the requests of this object; its threads end with it.
  TRequestWorker requestWorker_;

  // The client's execution mode and whose client certificate applies; set
  // by the client's thread while requests read them on theirs. Held across
  // a change and its effect on the certificate callbacks, so that a
  // certificate the client applied is never replaced by one of the
  // settings applied at the same time.
  mutable ObservableMutex certificateMutex_{qv::locks::Rank::kLinkCertificate, "link certificate"};
  int executionMode_ = 0;
  bool executionModeApplied_ = false;
  bool externalClientCert_ = false;

  qv::locks::Mutex disconnectMutex_{qv::locks::Rank::kLeaf, "link disconnect"};
  // Counts the sessions this object entered and left (under
  // disconnectMutex_); a keep-alive verdict carries the count of its own.
  std::uint64_t sessionGeneration_ = 0;
  std::atomic<bool> disconnected_{false};
  std::atomic<HRESULT> disconnectCode_{0};
  std::atomic<HRESULT> pendingDisconnectCode_{0};
  std::atomic<std::uint64_t> lastActionTickCount_{0};
  std::atomic<std::int64_t> pingInterval_{0};
  std::atomic<std::int64_t> onlyPingTimeout_{0};
  std::atomic<bool> keepConnection_{false};

  int requestCount_ = 0;
  // Record mode: request and answer texts go to files under this prefix.
  // Only a setting of the machine's user turns it on, never the init text.
  bool recording_ = false;
  std::u16string testPath_;
};

}  // namespace qv::transport
