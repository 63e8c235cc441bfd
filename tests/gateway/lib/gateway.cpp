#include "tests/gateway/lib/gateway.h"

#include <httplib.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/body_plan.h"
#include "tests/gateway/lib/kept_answer.h"
#include "tests/gateway/lib/signature.h"
#include "transport/signature_identifier.h"

namespace qv::gateway {
namespace {

constexpr std::string_view kTreatment = "/QvAPI_GeneralWebTreatment";
constexpr std::u16string_view kPollFunction = u"GetProgressData";
// The error code of a poll that names a request the gateway never read.
constexpr long long kNoAnswerPendingCode = 1;
// How many answers the gateway keeps, and the largest answer laid out per
// request that it keeps.
constexpr std::size_t kKeptAnswers = 4096;
constexpr std::size_t kKeptAnswerBytes = std::size_t{16} << 20;

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  const std::string upperText = text::ToUpper(text);
  return upperText.find(text::ToUpper(word)) != std::string::npos;
}

std::string PeerCommonName(const SSL* ssl) {
  if (!ssl) return {};
  X509* peer = SSL_get1_peer_certificate(ssl);
  if (!peer) return {};
  char name[256] = {};
  const int n = X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof name);
  X509_free(peer);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

bool PortOf(int fd, bool peer, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                          : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (result != 0) return false;
  if (address.ss_family == AF_INET) {
    port = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  } else if (address.ss_family == AF_INET6) {
    port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  } else {
    return false;
  }
  return true;
}

// The socket a request came in on: the TLS session's, or the open socket
// whose two ends are the request's addresses.
int ConnectionSocket(const httplib::Request& req) {
  if (req.ssl != nullptr) return SSL_get_fd(req.ssl);
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    int local = 0, remote = 0;
    if (PortOf(static_cast<int>(fd), false, local) && PortOf(static_cast<int>(fd), true, remote) &&
        local == req.local_port && remote == req.remote_port) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(folder);
  return found;
}

// Ends the connection of a request before anything of its answer is
// written. The server library still writes its response into the closed
// socket: that write must fail, not end the process.
void CloseBeforeStatus(const httplib::Request& req) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  const int fd = ConnectionSocket(req);
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// The connection a request came in on, while it is open: its client end.
std::string ConnectionKey(const httplib::Request& req) {
  return req.remote_addr + " " + std::to_string(req.remote_port);
}

struct Gate {
  bool open = false;
  std::size_t reached = 0;
};

}  // namespace

std::string DefaultSignatureIdentifier() { return text::Utf16ToUtf8(transport::kDefaultSignatureIdentifier); }

std::string RunningGate(std::u16string_view requestGuid) { return "running " + text::Utf16ToUtf8(requestGuid); }

class Gateway::Impl {
 public:
  explicit Impl(GatewayOptions options) : options_(std::move(options)), auth_(options_.auth) {
    if (options_.tls != TlsMode::kOff) {
      if (!options_.pki) options_.pki = std::make_shared<TestPki>();
      server_ = std::make_unique<httplib::SSLServer>([this](SSL_CTX& ctx) { return SetUpTls(ctx); });
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("gateway: server set-up failed");
    const std::size_t threads = options_.threads == 0 ? 1 : options_.threads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_max_count(100000);
    // Generous limits: a test machine under load may stall a client for
    // seconds in a TLS handshake or between two calls of one session, and a
    // connection the gateway drops on its own then would fail the test by
    // chance. Tests that want a dropped connection ask for it explicitly.
    server_->set_keep_alive_timeout(30);
    server_->set_read_timeout(60);
    server_->set_write_timeout(60);
    server_->set_payload_max_length(options_.maxBodyBytes);
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    server_->Get(".*", serve);
    server_->Post(".*", serve);
    server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      res.status = 500;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("gateway: cannot bind 127.0.0.1");
    thread_ = std::thread([this] {
      server_->listen_after_bind();
      listenEnded_ = true;
    });
    // Stop only reaches a server that is already in its accept loop: one
    // stopped before it got there would never leave it. However long the
    // thread takes to start, the wait ends with the loop running or over.
    while (!server_->is_running() && !listenEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~Impl() { Stop(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }

  int Port() const { return port_; }
  const GatewayOptions& Options() const { return options_; }
  RequestLog& Log() { return log_; }

  void Handle(std::u16string function, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A new handler is a server that behaves anew: what the old one
    // answered is not kept for the function's requests.
    std::erase_if(kept_, [&](const auto& entry) { return entry.second.request.function == function; });
    std::erase_if(keptOrder_, [&](const std::u16string& guid) { return !kept_.contains(guid); });
    handlers_[std::move(function)] = std::move(handler);
  }

  Handler HandlerOf(const std::u16string& function) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = handlers_.find(function);
    return found == handlers_.end() ? Handler() : found->second;
  }

  void HandleSessionOpen(SessionOpenHandler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionOpen_ = std::move(handler);
  }

  void AddPending(std::u16string guid, Exchange exchange) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_[std::move(guid)].push_back(std::move(exchange));
  }

  std::size_t PendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& entry : pending_) n += entry.second.size();
    return n;
  }

  void OpenGate(const std::string& name) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      gates_[name].open = true;
    }
    changed_.notify_all();
  }

  bool AwaitGateReached(const std::string& name, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return gates_[name].reached > 0; });
  }

 private:
  bool SetUpTls(SSL_CTX& ctx) {
    const TestPki& pki = *options_.pki;
    if (SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) != 1) return false;
    if (SSL_CTX_use_certificate(&ctx, pki.ServerCert()) != 1) return false;
    if (SSL_CTX_use_PrivateKey(&ctx, pki.ServerKey()) != 1) return false;
    if (options_.tls == TlsMode::kRequireClientCertificate) {
      X509_STORE* store = X509_STORE_new();
      if (!store || X509_STORE_add_cert(store, pki.CaCert()) != 1) {
        X509_STORE_free(store);
        return false;
      }
      SSL_CTX_set_cert_store(&ctx, store);  // the context owns it now
      STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
      if (names) {
        sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(pki.CaCert())));
        SSL_CTX_set_client_CA_list(&ctx, names);
      }
      SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    return true;
  }

  // Real-time wait cut short by Stop; false when stopping.
  bool Sleep(std::chrono::milliseconds delay) {
    if (options_.sleep) {
      options_.sleep(delay);
      std::lock_guard<std::mutex> lock(mutex_);
      return !stopping_;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, delay, [&] { return stopping_; });
  }

  bool WaitGate(const std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++gates_[name].reached;
    changed_.notify_all();
    changed_.wait_for(lock, options_.gateLimit, [&] { return stopping_ || gates_[name].open; });
    return !stopping_ && gates_[name].open;
  }

  bool Pause(const BodyPause& pause) {
    if (pause.delay.count() > 0 && !Sleep(pause.delay)) return false;
    if (!pause.gate.empty() && !WaitGate(pause.gate)) return false;
    return true;
  }

  static GatewayRequest Describe(const httplib::Request& req, bool tls) {
    GatewayRequest r;
    r.method = req.method;
    r.target = req.target;
    r.path = req.path;
    for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
    r.body = req.body;
    r.tls = tls;
    r.clientCertificate = PeerCommonName(req.ssl);
    return r;
  }

  // Moves the file part of an upload out of the request text.
  static void SplitUpload(GatewayRequest& r) {
    const std::string declared = r.Header("X-QV-Content-Length");
    if (declared.empty()) return;
    std::size_t textBytes = 0;
    auto [ptr, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), textBytes);
    if (ec != std::errc() || ptr != declared.data() + declared.size() || textBytes > r.body.size()) return;
    r.fileData = r.body.substr(textBytes);
    r.body.resize(textBytes);
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    GatewayRequest r = Describe(req, options_.tls != TlsMode::kOff);
    if (GivenUpAsIdle(req)) {
      // The server closed this connection before the request came: it is
      // logged for the test, and nothing of it is carried out.
      // Logged before the close, which the client may answer at once.
      r.call = DecodeCall(r.body, &r.decodeError);
      Record(std::move(r), Outcome::kNeverRead, 0);
      CloseBeforeStatus(req);
      return;
    }
    if (auth_.Required() && !auth_.Accepts(req.method, r.Header("Authorization"))) {
      res.status = 401;
      for (const std::string& challenge : auth_.Challenges()) res.headers.emplace("WWW-Authenticate", challenge);
      Record(std::move(r), Outcome::kAuthRefused, res.status);
      return;
    }
    if (req.method == "HEAD") {
      res.status = 200;
      Record(std::move(r), Outcome::kHead, res.status);
      return;
    }
    if (req.method == "GET") {
      SessionOpenHandler handler;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        handler = sessionOpen_;
      }
      Exchange exchange = handler ? handler(r) : Exchange::Final("OK");
      Record(r, Outcome::kSessionOpen, exchange.status);
      Send(std::move(exchange), req, res);
      return;
    }
    if (!EndsWith(req.path, kTreatment)) {
      res.status = 404;
      Record(std::move(r), Outcome::kNotFound, res.status);
      return;
    }
    SplitUpload(r);
    const std::string sent = r.Header("X-QV-ID");
    if (!r.HasHeader("X-QV-ID")) {
      r.signature = SignatureCheck::kMissing;
    } else {
      r.signature = sent == Signature(options_.signatureIdentifier, r.body) ? SignatureCheck::kValid
                                                                            : SignatureCheck::kWrong;
    }
    // Decoded first, so that a refused request is logged with its function.
    std::string error;
    r.call = DecodeCall(r.body, &error);
    if (r.signature != SignatureCheck::kValid && options_.rejectBadSignature) {
      res.status = 403;
      Record(std::move(r), Outcome::kSignatureRefused, res.status);
      return;
    }
    if (!r.call) {
      r.decodeError = error;
      res.status = 400;
      Record(std::move(r), Outcome::kUndecodable, res.status);
      return;
    }
    Dispatch(std::move(r), req, res);
  }

  void Dispatch(GatewayRequest r, const httplib::Request& req, httplib::Response& res) {
    const std::u16string guid = r.call->requestGuid;
    Handler handler;
    std::optional<Exchange> pendingExchange;
    std::optional<Exchange> keptExchange;
    const bool poll = r.call->function == kPollFunction;
    bool unknown = false;
    const std::size_t bodyHash = std::hash<std::string>{}(r.body);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The same request again while its first read still runs (its
      // connection ended before the answer): it is answered from what that
      // run leaves, as a server does, not carried out beside it.
      if (!poll && !AwaitRunEnd(lock, guid, bodyHash)) {
        lock.unlock();
        res.status = 503;
        Record(std::move(r), Outcome::kHandlerFailed, res.status);
        return;
      }
      // A request the server read, whatever becomes of its answer: a poll
      // of it is answered from what it left.
      if (!poll) read_.insert_or_assign(guid, ReadRequest{bodyHash, r.call->function});
      auto pending = pending_.find(guid);
      const auto kept = kept_.find(guid);
      if (pending != pending_.end()) {
        pendingExchange = std::move(pending->second.front());
        pending->second.pop_front();
        if (pending->second.empty()) pending_.erase(pending);
      } else if (kept != kept_.end() && (poll || kept->second.request.bodyHash == bodyHash)) {
        // The same request again, or a poll of it, after its answer was
        // lost on the way: answered from what the server kept, not carried
        // out twice.
        keptExchange = kept->second.answer;
      } else if (auto found = handlers_.find(r.call->function); found != handlers_.end()) {
        // A test that serves the poll function itself answers every call
        // of it, as the server member it also is.
        handler = found->second;
      } else if (poll && !read_.contains(guid)) {
        unknown = true;
      }
      if (handler && !poll) running_.insert_or_assign(guid, bodyHash);
    }
    // The run of the request ends, answered or failed, once what it leaves
    // (its pending and kept answers) is in place.
    struct RunEnd {
      Impl* impl;
      const std::u16string* guid;
      ~RunEnd() {
        if (!impl) return;
        {
          std::lock_guard<std::mutex> lock(impl->mutex_);
          impl->running_.erase(*guid);
        }
        impl->changed_.notify_all();
      }
    } runEnd{handler && !poll ? this : nullptr, &guid};
    if (pendingExchange) {
      Keep(guid, *pendingExchange);
      Record(r, Outcome::kPending, pendingExchange->status);
      Send(std::move(*pendingExchange), req, res);
      return;
    }
    if (keptExchange) {
      Record(r, Outcome::kKeptAnswer, keptExchange->status);
      Send(std::move(*keptExchange), req, res);
      return;
    }
    if (unknown) {
      // The server has no answer pending under a GUID it never read; it
      // promises nothing more than saying so.
      Exchange error = Answer::Error(kNoAnswerPendingCode, u"No answer is pending for request " + guid).ToExchange();
      Record(r, Outcome::kUnknownRequest, error.status);
      Send(std::move(error), req, res);
      return;
    }
    if (!handler) {
      Exchange exchange = Answer::Error(1, u"No handler for " + r.call->function).ToExchange();
      Record(r, Outcome::kNoHandler, exchange.status);
      Send(std::move(exchange), req, res);
      return;
    }
    Reply reply;
    try {
      reply = handler(r);
    } catch (...) {
      reply.exchanges.clear();
    }
    if (reply.exchanges.empty()) {
      res.status = 500;
      Record(std::move(r), Outcome::kHandlerFailed, res.status);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = 1; i < reply.exchanges.size(); ++i) pending_[guid].push_back(std::move(reply.exchanges[i]));
    }
    // A poll's own answer from a handler is no answer of the request.
    if (!poll) Keep(guid, reply.exchanges[0]);
    Record(r, Outcome::kAnswered, reply.exchanges[0].status);
    Send(std::move(reply.exchanges[0]), req, res);
  }

  // Holds the request read under `guid` with this text while a run of it
  // is in the handler; false when the gateway stops or the run outlasts
  // the gate limit.
  bool AwaitRunEnd(std::unique_lock<std::mutex>& lock, const std::u16string& guid, std::size_t bodyHash) {
    const auto runs = [&] {
      const auto running = running_.find(guid);
      return running != running_.end() && running->second == bodyHash;
    };
    if (!runs()) return true;
    ++gates_[RunningGate(guid)].reached;
    changed_.notify_all();
    changed_.wait_for(lock, options_.gateLimit, [&] { return stopping_ || !runs(); });
    return !stopping_ && !runs();
  }

  // An exchange that completes the answer of the request under `guid` is
  // what the server keeps for it.
  // Bounded like a server's: the latest answers, and of the answers laid
  // out per request only those of moderate size.
  void Keep(const std::u16string& guid, const Exchange& exchange) {
    if (!exchange.prepared) {
      std::size_t bytes = 0;
      for (const Packet& packet : exchange.packets) bytes += packet.payload.size();
      if (bytes > kKeptAnswerBytes) return;
    }
    std::optional<Exchange> answer = KeptAnswer(exchange);
    if (!answer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept for the request read under the GUID (a poll's pending answer
    // too).
    const auto read = read_.find(guid);
    if (read == read_.end()) return;
    if (kept_.insert_or_assign(guid, KeptEntry{read->second, std::move(*answer)}).second) keptOrder_.push_back(guid);
    while (keptOrder_.size() > kKeptAnswers) {
      kept_.erase(keptOrder_.front());
      keptOrder_.pop_front();
    }
  }

  void Record(GatewayRequest r, Outcome outcome, int status) {
    r.outcome = outcome;
    r.status = status;
    log_.Add(std::move(r));
  }

  // True once for the next request on a connection an answer gave up as
  // idle.
  bool GivenUpAsIdle(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_.erase(ConnectionKey(req)) > 0;
  }

  void Send(Exchange exchange, const httplib::Request& req, httplib::Response& res) {
    if (exchange.delayBeforeHeaders.count() > 0) Sleep(exchange.delayBeforeHeaders);
    if (!exchange.gateBeforeHeaders.empty()) WaitGate(exchange.gateBeforeHeaders);
    if (exchange.closeBeforeStatus) {
      CloseBeforeStatus(req);
      res.status = exchange.status;
      return;
    }
    if (exchange.closeWhenIdle) {
      std::lock_guard<std::mutex> lock(mutex_);
      idle_.insert(ConnectionKey(req));
    }
    // A prepared body is shared, not copied: a large reply is laid out and
    // signed once for all the requests it answers.
    std::shared_ptr<const BodyPlan> planned;
    std::string signature;
    std::string wrongSignature;
    if (exchange.prepared) {
      planned = std::shared_ptr<const BodyPlan>(exchange.prepared, &exchange.prepared->plan);
      signature = exchange.prepared->signature;
      wrongSignature = exchange.prepared->wrongSignature;
    } else {
      auto plan = std::make_shared<BodyPlan>(
          PlanBody(exchange, ContainsNoCase(req.get_header_value("Accept-Encoding"), "gzip")));
      signature = Signature(options_.signatureIdentifier, plan->signedBytes);
      wrongSignature = Signature(options_.signatureIdentifier + "-wrong", plan->signedBytes);
      planned = std::move(plan);
    }
    auto state = std::make_shared<std::pair<Exchange, std::shared_ptr<const BodyPlan>>>(std::move(exchange),
                                                                                        std::move(planned));
    const Exchange& e = state->first;
    const BodyPlan& plan = *state->second;

    HeaderList headers;
    if (e.signature == SignatureMode::kValid) {
      headers.emplace_back("X-QV-ID", signature);
    } else if (e.signature == SignatureMode::kWrong) {
      headers.emplace_back("X-QV-ID", wrongSignature);
    }
    if (plan.gzipped) headers.emplace_back("Content-Encoding", "gzip");
    if (plan.file) {
      headers.emplace_back("X-QV-Content-Length", std::to_string(plan.head.size()));
      if (plan.file->chunked) headers.emplace_back("X-QV-Transfer-Encoding", "chunked");
    }
    for (const auto& custom : e.headers) {
      std::erase_if(headers, [&](const auto& h) { return text::EqualsNoCase(h.first, custom.first); });
    }
    headers.insert(headers.end(), e.headers.begin(), e.headers.end());
    res.status = e.status;
    for (const auto& [name, value] : headers) res.headers.emplace(name, value);

    auto write = [this, state](httplib::DataSink& sink) {
      return WriteBody(
          *state->second, state->first, [&sink](const char* data, std::size_t n) { return sink.write(data, n); },
          [this](const BodyPause& pause) { return Pause(pause); });
    };
    if (e.chunkedTransfer) {
      res.set_chunked_content_provider(e.contentType, [write](std::size_t, httplib::DataSink& sink) {
        if (!write(sink)) return false;
        sink.done();
        return true;
      });
    } else if (plan.Size() == 0 && e.pauses.empty() && !e.dropAfter) {
      res.set_content(std::string(), e.contentType.c_str());
    } else {
      res.set_content_provider(static_cast<std::size_t>(plan.Size()), e.contentType,
                               [write](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return offset == 0 && write(sink);
                               });
    }
  }

  GatewayOptions options_;
  Authenticator auth_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  int port_ = 0;
  RequestLog log_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool stopped_ = false;
  std::unordered_map<std::u16string, Handler> handlers_;
  SessionOpenHandler sessionOpen_;
  std::unordered_map<std::u16string, std::deque<Exchange>> pending_;
  // The requests read (polls aside): their GUIDs, with the function and a
  // hash of the latest text that carried each.
  struct ReadRequest {
    std::size_t bodyHash = 0;
    std::u16string function;
  };
  std::unordered_map<std::u16string, ReadRequest> read_;
  // The answers kept under the GUIDs of requests read, with the hash of
  // the request's text: only that same request, or a poll, is answered
  // from them. Oldest first in keptOrder_.
  struct KeptEntry {
    ReadRequest request;
    Exchange answer;
  };
  std::unordered_map<std::u16string, KeptEntry> kept_;
  // The requests in a handler now: their GUIDs, with the hash of their text.
  std::unordered_map<std::u16string, std::size_t> running_;
  std::deque<std::u16string> keptOrder_;
  // Connections whose next request is never read (Exchange::closeWhenIdle).
  std::unordered_set<std::string> idle_;
  std::map<std::string, Gate> gates_;
};

Gateway::Gateway(GatewayOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Gateway::~Gateway() = default;

void Gateway::Stop() { impl_->Stop(); }

int Gateway::Port() const { return impl_->Port(); }

std::string Gateway::Origin() const {
  return std::string(impl_->Options().tls == TlsMode::kOff ? "http" : "https") + "://127.0.0.1:" +
         std::to_string(Port());
}

std::string Gateway::BaseUrl() const { return Origin() + impl_->Options().basePath; }

std::string Gateway::ServletUrl(std::string_view servlet) const {
  return BaseUrl() + "/servlet/" + std::string(servlet);
}

std::string Gateway::TreatmentUrl(std::string_view servlet) const {
  return ServletUrl(servlet) + std::string(kTreatment);
}

const TestPki* Gateway::Pki() const { return impl_->Options().pki.get(); }

const std::string& Gateway::SignatureIdentifier() const { return impl_->Options().signatureIdentifier; }

void Gateway::Handle(std::u16string function, Handler handler) {
  impl_->Handle(std::move(function), std::move(handler));
}

Handler Gateway::HandlerOf(const std::u16string& function) const { return impl_->HandlerOf(function); }

void Gateway::Serve(std::u16string function, Reply reply) {
  for (Exchange& exchange : reply.exchanges) PrepareBody(exchange, impl_->Options().signatureIdentifier);
  impl_->Handle(std::move(function), [reply = std::move(reply)](const GatewayRequest&) { return reply; });
}

void Gateway::HandleSessionOpen(SessionOpenHandler handler) { impl_->HandleSessionOpen(std::move(handler)); }

void Gateway::AddPending(std::u16string requestGuid, Exchange exchange) {
  impl_->AddPending(std::move(requestGuid), std::move(exchange));
}

std::size_t Gateway::PendingCount() const { return impl_->PendingCount(); }

void Gateway::OpenGate(const std::string& name) { impl_->OpenGate(name); }

bool Gateway::AwaitGateReached(const std::string& name, std::chrono::milliseconds limit) const {
  return impl_->AwaitGateReached(name, limit);
}

RequestLog& Gateway::Log() { return impl_->Log(); }

}  // namespace qv::gateway
