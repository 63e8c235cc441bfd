#pragma once
// TGeneralHttpThr: one request of a server-link object on a thread of its
// own. The thread drives the HTTP component synchronously: it fills the
// component's settings, sends the request, cuts the answer body into
// logical packets (logical_packet.h), reacts to progress, switch and retry
// packets, polls with "GetProgressData" when the server ends an exchange
// before the answer, bounds each exchange by the request's time-out and
// checks the signature of the final answer. The waiting caller reads the
// answer once the thread has ended, or a progress text after a progress
// signal.
//
// Re-sending: a request whose connection fails before a complete answer
// goes out again with the same text, so with the same GUID, up to 10 sends
// per pass, 30 ms apart: a server that read it the first time answers the
// second from the answer it kept under that GUID, so nothing runs twice
// and nothing is lost, with or without a session to poll in. A retry
// packet means "send it again", whatever the HTTP status it came with.
// Polls stay where the server says the answer is pending (a switch packet,
// a final packet with progress) and where the request timed out; a poll
// answered with an error record or a retry packet found the server without
// the request: it goes out again, once. Every pause goes through the
// process clock and ends at a cancel.
//
// Ending: an exchange that cannot lead to an answer ends the request at
// once with its own error: a refused certificate (the TLS failure), an
// answer the component cannot read (an encoding not offered, too large
// once decompressed), an HTTP error status without an answer packet, a
// whole answer without any packet when a poll would follow. Polls end once the request's time-out
// has passed since the request's own exchange or the last one that brought
// a packet.
//
// The component may be the object's, shared with the requests after this
// one: the thread clears only the event handlers it installed (when its
// body ends) and cancels the component only while its own exchange runs.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/automation/types.h"
#include "platform/system/handle.h"
#include "transport/callback/vuvazad_object.h"
#include "transport/request/logical_packet.h"
#include "transport/request/request_options.h"
#include "transport/settings/object_properties.h"
#include "transport/wire/request_metadata.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

class AnswerStream;
class TAdvWinHttp;
class TRequestWorker;

// Where an exchange is: 0 done, 10 resolving or re-sending, 11 name
// resolved, 20 connecting or connected, 51 connection closed.
enum class ConnectionState : int { kDone = 0, kResolving = 10, kResolved = 11, kConnecting = 20, kClosed = 51 };

// The received text kept for error messages is cut here.
inline constexpr std::size_t kReceivedTextLimit = 64 * 1024;
// The pauses between passes look at the cancel this often.
inline constexpr DWORD kPauseSliceMs = 100;
// Sends of one pass, and retry packets answered in a row, at most.
inline constexpr int kMaxSendsPerPass = 10;

class TGeneralHttpThr : private TFinalPayloadSink {
 public:
  virtual ~TGeneralHttpThr();
  TGeneralHttpThr(const TGeneralHttpThr&) = delete;
  TGeneralHttpThr& operator=(const TGeneralHttpThr&) = delete;

  // Starts the body; the factories call it once construction is complete.
  // With a worker the body runs on the worker's threads, otherwise on a
  // thread of its own.
  void Start(TRequestWorker* worker = nullptr);
  // Instead of Start: the waiting caller runs the body itself
  // (RunOnCaller), when nobody needs to be told of the request while it
  // runs; a call then pays for no hand-over between threads. Cancel works
  // as with a thread: the exchange looks at the flag it sets.
  void StartOnCaller();
  bool RunsOnCaller() const { return runsOnCaller_; }
  // Runs the body on the calling thread, once; the handle is signalled
  // when it ends.
  void RunOnCaller();
  // Signalled once the body has ended.
  HANDLE Handle() const { return thread_ ? thread_.get() : done_.get(); }
  // Auto-reset; signalled for each progress packet.
  HANDLE ProgressEvent() const { return progressEvent_.get(); }
  // Auto-reset; signalled by Cancel.
  HANDLE CancelEvent() const { return cancelEvent_.get(); }
  // Returns once the thread has ended (a body left to the caller is run
  // now).
  void WaitFor();

  const std::string& ClassName() const { return className_; }

  // The payload of the last complete packet, decoded from UTF-8.
  std::u16string GetAnswer() const;
  // The same for the waiting caller once the thread has ended: a decoded
  // copy kept earlier is moved out, not copied again.
  std::u16string TakeAnswer();
  // The answer's bytes; those of a final answer, which are not kept, are
  // given back from its text (the same bytes when they were UTF-8).
  std::string AnswerBytes() const;
  // The answer's bytes are UTF-8 text (checked where they lie, or as they
  // were decoded).
  bool AnswerIsUtf8() const;
  // The answer's text may hold a 0 character: false only when its decoding
  // found none.
  bool AnswerMayHoldZero() const;
  // Compares with a short text (within the start kept of a final answer).
  bool AnswerIs(std::string_view text) const;
  void SetAnswer(std::u16string_view answer);
  // The request body (UTF-8) and its X-QV-ID header.
  void SetRequestBody(std::u16string_view text);

  // The store's cookies show that a proxy ended the session.
  bool IsKeyToDisconnectByProxyTimeout();
  // The answer's status was 403; `text` gets "403 Forbidden".
  bool IsForbidden(std::u16string& text) const;
  // Any thread: stops the exchange and signals the cancel event.
  virtual void Cancel();
  void SignalProgressEvent();

  // Rethrows the failure the thread kept for its caller, if any.
  void RaiseKeptException() const;
  bool HasKeptException() const;
  bool SignatureFailed() const { return signatureFailed_; }
  bool Terminated() const { return terminated_; }
  // At most the first kReceivedTextLimit bytes of what the server sent;
  // only its length for an answer that opens a session or hands out a
  // token.
  std::string ReceivedText() const;
  std::u16string ResponseHeaderText() const;
  int ResponseStatus() const { return responseStatus_; }
  const TRequestMetadata& Metadata() const { return metadata_; }
  TAdvWinHttp& Http() { return *http_; }

 protected:
  // Fails with "<class> failed. Specific Connection Timeout '<name>' is not
  // registered." when the properties know no time-out of the metadata's
  // name; nothing is sent then. Without an HTTP component the thread
  // makes one of its own.
  // A manual-reset progress event stays signalled once set: a thread that
  // uses it to be told to stop (the keep-alive thread) asks for one.
  TGeneralHttpThr(std::string className, VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http,
                  TRequestOptions options, const TRequestMetadata& metadata, std::u16string requestText,
                  std::u16string url, bool manualResetProgressEvent = false);

  // The thread body of request passes; the file transfer runs one exchange.
  virtual void Execute();
  virtual void InitHttpComponent();
  virtual void PacketCompleted() {}
  virtual void DataReceived(std::int64_t /*chunkSize*/) {}
  virtual void SignalAboutProgress() {}
  virtual bool WaitForResult();
  virtual void RequestFinished() {}
  virtual void HeadersAvailable();
  virtual void DataAvailable();
  virtual void RequestSent();
  virtual void SendingRequest();
  // The request the sinks are told about: a thread that sends requests of
  // its own (the keep-alive thread) answers the one on the wire.
  virtual const TRequestMetadata& ReportedMetadata() const { return metadata_; }
  // Joins the thread; every most-derived destructor calls it first, so the
  // thread never runs a slot of a part already destroyed.
  void Finish();

  // One step of the packet reader on the unread bytes.
  TLogicalPacketReader::Result ParsePacket();
  // One send of the component; 0 or the error it reported (12017 without
  // sending when the thread was cancelled).
  DWORD Run();
  // Sleeps on the process clock, ending early once the thread is cancelled.
  void Pause(DWORD ms);
  // Prepares the next send of the same pass after a failed one: a short
  // pause, a new component after 7 failures when the thread owns it, the
  // component filled again with the pass's body.
  void RetrySend(int& attempt);
  void SetMethod();
  // Appends a chunk to the received text (cut at the limit).
  void KeepReceived(std::string_view chunk);
  void SetAnswerBytes(std::string_view bytes);
  void SetAnswerBytes(std::string&& bytes);
  void KeepException(std::exception_ptr failure);
  void RequestComplete();
  void RequestCompleteOnError();
  std::int64_t AnnouncedLength() const;
  // The answer into the log, when logging is on.
  void LogAnswer() const;
  void Log(std::u16string_view line) const;
  // Lines built from several parts are made only for a log that writes.
  bool Logging() const;
  void LogError(std::u16string_view line) const;

  VuvazadObjectPtr client_;
  // Replaced only by the thread itself, under httpMutex_, so that Cancel
  // from another thread always reaches the component in use.
  std::shared_ptr<TAdvWinHttp> http_;
  mutable qv::locks::Mutex httpMutex_{qv::locks::Rank::kLeafOuter, "request thread transfer"};
  bool ownsHttp_;
  const VuvazadObjectProperties properties_;
  const std::uintptr_t ownerWindow_;
  std::u16string requestText_;
  std::u16string url_;
  const TRequestMetadata metadata_;
  const bool post_;
  const bool sessionOpening_;
  int timeoutSeconds_ = 0;
  // The request of a poll pass, made on the first poll: most requests are
  // answered by their own exchange and never poll. Neither pending nor set:
  // the request is not polled.
  const std::u16string& ProgressRequest();
  bool WouldPoll() const { return progressRequestPending_ || !progressRequest_.empty(); }
  void DropProgressRequest() {
    progressRequestPending_ = false;
    progressRequest_.clear();
  }
  bool progressRequestPending_ = false;
  std::u16string progressRequest_;
  // The body of the pass in progress: what a re-send sends again.
  std::u16string passBody_;

  std::atomic<bool> inProgress_{false};
  std::atomic<ConnectionState> state_{ConnectionState::kDone};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> signatureFailed_{false};
  // A request of this send went out (it may have reached the server).
  bool sendingStarted_ = false;
  // A packet of any kind completed in the exchange of this pass.
  bool packetSeen_ = false;
  bool packetDone_ = false;
  DWORD lastSendError_ = 0;
  TLogicalPacketReader reader_;
  std::atomic<int> responseStatus_{0};

 private:
  // The body the thread, the worker or the caller runs.
  void Body();
  void ConnectHandlers();
  // Clears the component's handlers that this thread installed.
  void DisconnectHandlers();
  bool MayResend(int pass, DWORD error) const;
  // The pass sends a poll: a pass after the first, or the request's own
  // pass once a final packet with progress made the poll its body.
  bool SendsPoll(int pass) const { return pass > 0 || pollInPlaceOfRequest_; }
  // Forgets what a failed exchange received of an answer before the same
  // request goes out again.
  void DropPartialAnswer();
  // A poll was answered with an error record: the server has no answer
  // pending under the request's GUID.
  bool PollFoundNoAnswer() const;
  // A retry packet answered the request itself: false once the server has
  // asked for it too many times in a row, and the request ends.
  bool SendAgainOnRetryPacket();
  // The pass policy around one exchange.
  void BeginPass();
  // One exchange: the component filled, the pause before a poll, the sends
  // of the pass. False when the thread is to end at once.
  bool RunExchange(int& pass, bool& handled);
  // An exchange that cannot lead to an answer ends the request (true).
  bool EndsTheRequest();
  void EndWithError(const std::string& message, HRESULT code);
  bool PollTimeIsUp() const;
  // A poll found the server without the request (a retry packet or an
  // error record): true when the request goes out again, false when it
  // ends.
  bool ResendUnknownRequest();
  void ReportToSinks(bool sending);
  // A final packet's payload is decoded and hashed as it arrives.
  void BeginFinalPayload(std::uint64_t size) override;
  void FinalPayloadPiece(std::string_view bytes) override;
  // The final packet is complete: its text becomes the answer.
  void TakeStreamedAnswer();
  // The size of the answer's bytes, under mutex_.
  std::size_t AnswerSize() const;

  const std::string className_;
  qv::sys::UniqueHandle progressEvent_;
  qv::sys::UniqueHandle cancelEvent_;
  qv::sys::UniqueHandle thread_;
  // Manual-reset; set as the last step of a body run by a worker or the
  // caller.
  qv::sys::UniqueHandle done_;
  bool runsOnCaller_ = false;
  // The caller's body was run (or will never be).
  std::atomic<bool> callerRan_{false};
  // Under httpMutex_: the thread's own exchange is running on the component.
  bool exchangeRunning_ = false;
  // Tick of the end of the request's own exchange or of the last one that
  // brought a packet.
  std::uint64_t answeredTick_ = 0;
  // The request was sent again because a poll found the server without it.
  bool resentUnknown_ = false;
  // A final packet with progress made the poll the body of the request's
  // own passes; the request text itself is kept for a re-send.
  bool pollInPlaceOfRequest_ = false;
  // Retry packets that answered the request in a row.
  int retryPackets_ = 0;
  // The final packet arriving (only the thread touches it).
  std::unique_ptr<AnswerStream> stream_;

  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "request thread answer"};  // answer, received text, headers, kept exception
  std::string answer_;
  mutable std::u16string wideAnswer_;
  mutable bool wideAnswerValid_ = false;
  // TakeAnswer let the bytes go; whether they were UTF-8.
  bool answerTaken_ = false;
  bool answerIsUtf8_ = false;
  // Whether the decoded text (wideAnswer_, or the one taken) holds a 0.
  mutable bool answerHoldsZero_ = true;
  // A final answer: answer_ is only its start, its text (wideAnswer_), its
  // UTF-8 check and its signature were made as it arrived.
  bool answerStreamed_ = false;
  std::size_t streamedSize_ = 0;
  std::string streamedSignature_;
  std::string receivedText_;
  std::u16string responseHeaderText_;
  std::exception_ptr kept_;
};

}  // namespace qv::transport
