#include "platform/remoting/channel.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/errors/errorinfo.h"
#include "platform/remoting/connection.h"
#include "platform/remoting/proxy.h"
#include "platform/remoting/rpc_errors.h"

namespace qv::remoting {
namespace {

// A served call that makes a call of its own goes on in the chain of the
// call it serves; any other thread starts a chain of its own. Chains are
// numbered per process with the process id above, so both sides of a
// connection never hand out the same number.
thread_local std::uint64_t t_chain = 0;

std::uint64_t NewChain() {
  static std::atomic<std::uint32_t> next{1};
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(getpid())) << 32) | next++;
}

class ChainScope {
 public:
  explicit ChainScope(std::uint64_t chain) : saved_(t_chain) { t_chain = chain; }
  ~ChainScope() { t_chain = saved_; }
  ChainScope(const ChainScope&) = delete;
  ChainScope& operator=(const ChainScope&) = delete;

 private:
  std::uint64_t saved_;
};

// The pool grows while every worker is busy, up to this many; beyond it
// requests wait their turn.
constexpr std::size_t kMaxWorkers = 32;
// Pool threads waiting for the socket at once: with two, the one a message
// wakes leaves the other waiting for the next, and none is woken to take
// its place.
constexpr std::size_t kPollers = 2;
// The read buffer: most messages come whole in one read.
constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::uint32_t kMaxNames = 1024;
constexpr std::uint32_t kMaxArgs = 1024;

std::atomic<CallerTurnHook> g_caller_turn_hook{nullptr};

void TellCallerTurn(bool reading) {
  if (const CallerTurnHook hook = g_caller_turn_hook.load(std::memory_order_acquire)) hook(reading);
}

// How an interface reference is written: its kind, then the object id.
enum class RefKind : std::uint8_t {
  kNull = 0,
  kSenders = 1,    // an object the sender exports; the receiver holds one reference more
  kReceivers = 2,  // an object of the receiver, coming back to it
};

void WriteErrorBlock(MessageWriter& w, IErrorInfo* info) {
  if (!info) return w.U8(0);
  w.U8(1);
  GUID guid{};
  info->GetGUID(&guid);
  w.Guid(guid);
  for (auto get : {&IErrorInfo::GetSource, &IErrorInfo::GetDescription, &IErrorInfo::GetHelpFile}) {
    BSTR text = nullptr;
    (info->*get)(&text);
    if (text) {
      w.Text(text, SysStringLen(text));
    } else {
      w.NullText();
    }
    SysFreeString(text);
  }
  DWORD context = 0;
  info->GetHelpContext(&context);
  w.U32(context);
}

// The stored interface of an export as the interface type it was asked for.
template <class I>
I* As(IUnknown* itf, const IID& iid, CComPtr<I>& holder) {
  if (iid == I::kIid) return static_cast<I*>(itf);
  if (FAILED(itf->QueryInterface(I::kIid, reinterpret_cast<void**>(&holder)))) return nullptr;
  return holder.get();
}

}  // namespace

void SetCallerTurnHookForTesting(CallerTurnHook hook) { g_caller_turn_hook.store(hook, std::memory_order_release); }

std::uint64_t CurrentChain() {
  if (!t_chain) t_chain = NewChain();
  return t_chain;
}

// ---- Channel ----

std::shared_ptr<Channel> Channel::Create(int fd, IUnknown* root) {
  auto connection = std::make_shared<Connection>(fd, root);
  connection->Start();
  return std::shared_ptr<Channel>(new Channel(std::move(connection)));
}

Channel::Channel(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
Channel::~Channel() { connection_->Close(); }

HRESULT Channel::ImportRoot(REFIID riid, void** ppv) { return connection_->ImportRoot(riid, ppv); }

void Channel::WaitForPeer() { connection_->WaitForPeer(); }
bool Channel::Connected() const { return connection_->Connected(); }
void Channel::Close() { connection_->Close(); }
std::size_t Channel::ExportedObjects() const { return connection_->ExportedObjects(); }
std::size_t Channel::ImportedObjects() const { return connection_->ImportedObjects(); }

HRESULT ConnectRoot(int fd, REFIID riid, void** ppv) {
  if (!ppv) {
    ::close(fd);
    return E_POINTER;
  }
  auto connection = std::make_shared<Connection>(fd, nullptr);
  connection->EndWithLastProxy();
  connection->Start();
  const HRESULT hr = connection->ImportRoot(riid, ppv);
  if (FAILED(hr)) connection->Close();
  return hr;
}

void ServeConnection(int fd, IUnknown* root) {
  auto channel = Channel::Create(fd, root);
  channel->WaitForPeer();
  channel->Close();
}

// ---- Connection: life ----

HRESULT Connection::ImportRoot(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  MessageWriter w;
  w.U64(kRootId);
  w.U16(static_cast<std::uint16_t>(Method::kQueryInterface));
  w.Guid(riid);
  std::vector<std::uint8_t> reply;
  HRESULT hr = Call(w, &reply);
  if (FAILED(hr)) return hr;
  MessageReader in(reply);
  std::int32_t result = 0;
  if (!in.I32(&result) || !ReadErrorInfo(in)) return RPC_X_BAD_STUB_DATA;
  if (FAILED(result)) return result;
  IUnknown* itf = nullptr;
  if (!ReadInterface(in, riid, &itf) || !itf) return RPC_X_BAD_STUB_DATA;
  *ppv = itf;
  return S_OK;
}

Connection::Connection(int fd, IUnknown* root)
    : fd_(fd),
      epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      root_(root) {
  if (epoll_fd_ < 0 || stop_fd_ < 0) return;  // Start ends the connection
  epoll_event stop{};
  stop.events = EPOLLIN;  // level-triggered: once set, it wakes every poller
  stop.data.fd = stop_fd_;
  epoll_event socket{};
  socket.events = EPOLLIN | EPOLLONESHOT;
  socket.data.fd = fd_;
  armed_ = ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, stop_fd_, &stop) == 0 &&
           ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd_, &socket) == 0;
}

Connection::~Connection() {
  Close();
  ::close(fd_);
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

void Connection::Start() {
  {
    std::lock_guard lock(mutex_);
    if (armed_) {
      SpawnWorkerLocked();  // the first one waits for the peer's messages
      return;
    }
  }
  Disconnect();  // without a poll set nothing of the peer's would be seen
}

void Connection::ArmLocked(bool armed) {
  // One-shot either way: a disarmed socket still reports its end once.
  epoll_event socket{};
  socket.events = armed ? EPOLLIN | EPOLLONESHOT : EPOLLONESHOT;
  socket.data.fd = fd_;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, fd_, &socket);
  armed_ = armed;
}

void Connection::SpawnWorkerLocked() {
  // Each thread of the connection keeps it alive while it runs: a call it
  // serves may drop the last outside reference.
  workers_.emplace_back([self = shared_from_this()]() mutable {
    // A call served here may activate classes itself (an object making its
    // helpers), so the thread counts as initialised, as a server's call
    // threads do.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    self->WorkerLoop();
    self.reset();
    CoUninitialize();
  });
}

void Connection::Close() {
  Disconnect();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    workers.swap(workers_);
  }
  state_cv_.notify_all();
  pool_cv_.notify_all();
  for (std::thread& t : workers) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

void Connection::WaitForPeer() {
  std::unique_lock lock(mutex_);
  state_cv_.wait(lock, [this] { return released_; });
}

bool Connection::Connected() const {
  std::lock_guard lock(mutex_);
  return !disconnected_;
}

std::size_t Connection::ExportedObjects() const {
  std::lock_guard lock(mutex_);
  return exports_.size();
}

std::size_t Connection::ImportedObjects() const {
  std::lock_guard lock(mutex_);
  return proxies_.size();
}

HRESULT Connection::ServeLockServer(IClassFactory* factory, bool lock) {
  if (lock) {
    CComPtr<IClassFactory> entry(factory);
    const HRESULT hr = factory->LockServer(TRUE);
    if (FAILED(hr)) return hr;
    {
      std::lock_guard guard(mutex_);
      if (!disconnected_) {
        server_locks_.push_back(std::move(entry));
        return hr;
      }
    }
    factory->LockServer(FALSE);  // the peer went meanwhile
    return hr;
  }
  {
    // Only what this peer locked is unlocked for it.
    std::lock_guard guard(mutex_);
    const auto it = std::find_if(server_locks_.begin(), server_locks_.end(),
                                 [factory](const CComPtr<IClassFactory>& held) { return held.get() == factory; });
    if (it == server_locks_.end()) return E_UNEXPECTED;
    server_locks_.erase(it);
  }
  return factory->LockServer(FALSE);
}

void Connection::Disconnect() {
  std::vector<CComPtr<IClassFactory>> locks;
  std::unordered_map<std::uint64_t, Export> released;
  std::deque<Incoming> dropped;
  CComPtr<IUnknown> root;
  {
    std::lock_guard lock(mutex_);
    if (disconnected_) return;
    disconnected_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    released.swap(exports_);
    export_ids_.clear();
    locks.swap(server_locks_);
    root.Attach(root_.Detach());
    dropped.swap(queue_);
    for (auto& [id, waiter] : waiting_) waiter->cv.notify_all();
  }
  if (stop_fd_ >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
  }
  state_cv_.notify_all();
  pool_cv_.notify_all();
  // The peer's locks and references go outside the lock: an object's
  // destructor may call out again (and fail at once now).
  for (const CComPtr<IClassFactory>& factory : locks) factory->LockServer(FALSE);
  locks.clear();
  released.clear();
  root.Release();
  dropped.clear();
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  state_cv_.notify_all();
}

// ---- Connection: the socket ----

namespace {

// Moves all `size` bytes through `step` (a recv or a send), again after an
// interruption; false once the socket ends or fails first.
template <typename Byte, typename Step>
bool TransferAll(Byte* p, std::size_t size, Step step) {
  while (size) {
    const ssize_t n = step(p, size);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool Connection::ReadExact(void* data, std::size_t size) {
  return TransferAll(static_cast<std::uint8_t*>(data), size,
                     [this](std::uint8_t* p, std::size_t n) { return ::recv(fd_, p, n, 0); });
}

bool Connection::Send(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(write_mutex_);
  return TransferAll(bytes.data(), bytes.size(),
                     [this](const std::uint8_t* p, std::size_t n) { return ::send(fd_, p, n, MSG_NOSIGNAL); });
}

bool Connection::Fill(std::size_t need) {
  if (read_end_ - read_begin_ >= need) return true;
  if (read_buffer_.empty()) read_buffer_.resize(kReadBuffer);
  if (read_begin_) {
    std::memmove(read_buffer_.data(), read_buffer_.data() + read_begin_, read_end_ - read_begin_);
    read_end_ -= read_begin_;
    read_begin_ = 0;
  }
  while (read_end_ < need) {
    const ssize_t n = ::recv(fd_, read_buffer_.data() + read_end_, read_buffer_.size() - read_end_, 0);
    if (n > 0) {
      read_end_ += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

bool Connection::BufferedMessage() const {
  const std::size_t have = read_end_ - read_begin_;
  if (have < kHeaderSize) return false;
  const auto header = ParseHeader(std::span<const std::uint8_t, kHeaderSize>(read_buffer_.data() + read_begin_,
                                                                            kHeaderSize));
  return !header || have - kHeaderSize >= header->length;
}

bool Connection::ReadMessage(Incoming* in) {
  if (!Fill(kHeaderSize)) return false;
  const std::optional<MessageHeader> header =
      ParseHeader(std::span<const std::uint8_t, kHeaderSize>(read_buffer_.data() + read_begin_, kHeaderSize));
  if (!header) return false;  // the stream cannot be trusted any further
  read_begin_ += kHeaderSize;
  in->header = *header;
  // The body is allocated only for a length the header check allowed.
  const std::size_t length = header->length;
  in->body.resize(length);
  if (length <= kReadBuffer && !Fill(length)) return false;
  const std::size_t have = std::min(length, read_end_ - read_begin_);
  if (have) std::memcpy(in->body.data(), read_buffer_.data() + read_begin_, have);
  read_begin_ += have;
  // A body larger than the buffer: the rest straight from the socket.
  return have == length || ReadExact(in->body.data() + have, length - have);
}

void Connection::Feed(std::span<const std::uint8_t> stream) {
  while (stream.size() >= kHeaderSize) {
    const std::optional<MessageHeader> header = ParseHeader(stream.first<kHeaderSize>());
    if (!header || stream.size() - kHeaderSize < header->length) return;
    const auto body = stream.subspan(kHeaderSize, header->length);
    Incoming in{*header, std::vector<std::uint8_t>(body.begin(), body.end())};
    bool for_pool = false;
    {
      std::lock_guard lock(mutex_);
      for_pool = DeliverLocked(in);
    }
    if (for_pool) Serve(in);
    stream = stream.subspan(kHeaderSize + header->length);
  }
}

bool Connection::DeliverLocked(Incoming& in) {
  if (in.header.type == MessageType::kReply) {
    const auto it = waiting_.find(in.header.call_id);
    if (it == waiting_.end()) return false;  // no call waits for it: ignored
    it->second->reply = std::move(in.body);
    it->second->done = true;
    it->second->cv.notify_all();
    return false;
  }
  if (in.header.type == MessageType::kRequest) {
    const auto it = chains_.find(in.header.chain);
    if (it != chains_.end() && !it->second.empty()) {
      // A call back into a chain that waits on this side: its waiting
      // thread serves it, where the chain's locks are.
      Waiter* top = it->second.back();
      top->inbox.push_back(std::move(in));
      top->cv.notify_all();
      return false;
    }
  }
  return true;
}

void Connection::QueueLocked(Incoming&& in) {
  queue_.push_back(std::move(in));
  if (idle_workers_ > 0) {
    pool_cv_.notify_one();
  } else if (workers_.size() < kMaxWorkers && !stopping_) {
    SpawnWorkerLocked();
  }
}

void Connection::EnsureReaderLocked() {
  if (disconnected_ || stopping_ || reading_ || pollers_ > 0) return;
  // A caller still waiting reads for itself (and for everyone else); one
  // serving a call back would not read before that call ends.
  for (const auto& [id, waiter] : waiting_) {
    if (waiter->serving) continue;
    waiter->cv.notify_all();
    return;
  }
  if (idle_workers_ > 0) {
    pool_cv_.notify_all();
  } else if (workers_.size() < kMaxWorkers) {
    SpawnWorkerLocked();
  }
}

// ---- Connection: calls out ----

HRESULT Connection::Call(MessageWriter& request, std::vector<std::uint8_t>* reply) {
  Waiter waiter;
  waiter.chain = CurrentChain();
  {
    std::lock_guard lock(mutex_);
    if (disconnected_) return RPC_E_DISCONNECTED;
    waiter.call_id = next_call_id_++;
    waiting_[waiter.call_id] = &waiter;
    chains_[waiter.chain].push_back(&waiter);
    // This thread reads its reply itself unless another thread reads: the
    // socket is disarmed before the request goes, or a quick reply would
    // wake a pool thread, which would hand it over (two thread wake-ups
    // more on the call's path). Whoever reads arms it again.
    if (!reading_ && armed_) ArmLocked(false);
  }
  if (!Send(request.Finish(MessageType::kRequest, waiter.call_id, waiter.chain))) Disconnect();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (waiter.done || disconnected_) break;
    if (!waiter.inbox.empty()) {
      // A call back into this chain: served here, where the chain's locks
      // are. Meanwhile another thread reads.
      waiter.serving = true;
      EnsureReaderLocked();
      ServeFirst(lock, waiter.inbox);
      waiter.serving = false;
      continue;
    }
    if (!reading_) {
      // Nobody reads the socket: this thread does, so that its own reply
      // needs no hand-over from another thread.
      TellCallerTurn(true);
      Incoming in;
      std::vector<Incoming> more;
      if (!ReadInTurn(lock, &in, &more)) break;
      if (DeliverLocked(in)) QueueLocked(std::move(in));
      DeliverRestLocked(more);
      continue;
    }
    TellCallerTurn(false);
    waiter.cv.wait(lock);
  }
  waiting_.erase(waiter.call_id);
  auto& stack = chains_[waiter.chain];
  std::erase(stack, &waiter);
  if (stack.empty()) chains_.erase(waiter.chain);
  if (!waiter.inbox.empty() && !disconnected_) {
    // Whatever came for this chain after the reply goes to the next waiter
    // of the chain, else to the pool.
    for (Incoming& in : waiter.inbox) QueueLocked(std::move(in));
  }
  EnsureReaderLocked();
  if (!waiter.done) return RPC_E_DISCONNECTED;
  *reply = std::move(waiter.reply);
  return S_OK;
}

bool Connection::ReadErrorInfo(MessageReader& in) {
  std::uint8_t present = 0;
  if (!in.U8(&present) || present > 1) return false;
  if (!present) {
    SetErrorInfo(0, nullptr);
    return true;
  }
  GUID guid{};
  std::u16string texts[3];
  bool nulls[3] = {};
  DWORD context = 0;
  in.Guid(&guid);
  for (int i = 0; i < 3; ++i) in.Text(&texts[i], &nulls[i]);
  in.U32(&context);
  if (!in.ok()) return false;
  CComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(&create))) return true;
  create->SetGUID(guid);
  if (!nulls[0]) create->SetSource(texts[0].data());
  if (!nulls[1]) create->SetDescription(texts[1].data());
  if (!nulls[2]) create->SetHelpFile(texts[2].data());
  create->SetHelpContext(context);
  CComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IErrorInfo::kIid, reinterpret_cast<void**>(&info))))
    SetErrorInfo(0, info.get());
  return true;
}

// ---- Connection: calls in ----

void Connection::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_ || disconnected_) return;
    if (!queue_.empty()) {
      ServeFirst(lock, queue_);
      continue;
    }
    if (pollers_ >= kPollers) {
      ++idle_workers_;
      pool_cv_.wait(lock, [this] { return stopping_ || disconnected_ || !queue_.empty() || pollers_ < kPollers; });
      --idle_workers_;
      continue;
    }
    // This thread waits for the peer's next message without taking the
    // reader's turn. The socket is armed for one message while nobody reads
    // it: a caller reading its own reply disarms it and wakes no poller, and
    // a message wakes one poller only (the one that waited last).
    ++pollers_;
    lock.unlock();
    epoll_event event{};
    const int polled = ::epoll_wait(epoll_fd_, &event, 1, -1);
    lock.lock();
    --pollers_;
    if (polled <= 0 || event.data.fd != fd_) continue;  // interrupted, or the end (seen above)
    armed_ = false;                                    // spent by this event
    if (reading_) continue;                            // a caller took the turn meanwhile
    Incoming in;
    std::vector<Incoming> more;
    if (!ReadInTurn(lock, &in, &more)) return;
    const bool mine = DeliverLocked(in);
    DeliverRestLocked(more);
    if (mine) {
      // Served here, without a hand-over; another thread takes the reading.
      EnsureReaderLocked();
      lock.unlock();
      Serve(in);
      lock.lock();
    }
  }
}

void Connection::ServeFirst(std::unique_lock<qv::locks::Mutex>& lock, std::deque<Incoming>& from) {
  Incoming in = std::move(from.front());
  from.pop_front();
  lock.unlock();
  Serve(in);
  lock.lock();
}

bool Connection::ReadInTurn(std::unique_lock<qv::locks::Mutex>& lock, Incoming* in, std::vector<Incoming>* more) {
  reading_ = true;
  if (armed_) ArmLocked(false);  // what this thread reads wakes no poller
  lock.unlock();
  const bool ok = ReadMessage(in);
  // Whole messages that came with it are taken now: out of the socket, no
  // poller would see them.
  bool ends = !ok;
  while (!ends && BufferedMessage()) {
    more->emplace_back();
    if (!ReadMessage(&more->back())) {
      more->pop_back();
      ends = true;
    }
  }
  lock.lock();
  reading_ = false;
  if (!ends) {
    ArmLocked(true);
    return true;
  }
  if (ok) {
    // What came whole before the end answers its calls, as it would have
    // had it come in a read of its own; the rest goes with the connection.
    DeliverLocked(*in);
    for (Incoming& next : *more) DeliverLocked(next);
  }
  lock.unlock();
  Disconnect();
  lock.lock();
  return false;
}

void Connection::DeliverRestLocked(std::vector<Incoming>& more) {
  for (Incoming& next : more)
    if (DeliverLocked(next)) QueueLocked(std::move(next));
}

void Connection::Serve(Incoming& in) {
  if (in.header.type == MessageType::kRelease) return ServeRelease(in);
  ChainScope scope(in.header.chain);
  ServeRequest(in);
}

void Connection::ServeRelease(const Incoming& in) {
  MessageReader r(in.body);
  std::uint64_t id = 0;
  std::uint32_t count = 0;
  if (!r.U64(&id) || !r.U32(&count) || !r.AtEnd()) return;
  CComPtr<IUnknown> last;
  {
    std::lock_guard lock(mutex_);
    const auto it = exports_.find(id);
    if (it == exports_.end()) return;
    Export& e = it->second;
    e.refs -= std::min<std::uint64_t>(count, e.refs);
    if (e.refs) return;
    last = std::move(e.itf);
    export_ids_.erase({e.identity, e.iid});
    exports_.erase(it);
  }
  // released here, outside the lock
}

bool Connection::Lookup(std::uint64_t id, CComPtr<IUnknown>& itf, IID* iid) {
  std::lock_guard lock(mutex_);
  if (id == kRootId) {
    if (!root_) return false;
    itf = root_;
    *iid = IID_IUnknown;
    return true;
  }
  const auto it = exports_.find(id);
  if (it == exports_.end()) return false;
  itf = it->second.itf;
  *iid = it->second.iid;
  return true;
}

void Connection::ServeRequest(const Incoming& in) {
  MessageReader r(in.body);
  std::uint64_t id = 0;
  std::uint16_t method = 0;
  MessageWriter out;
  CComPtr<IUnknown> target;
  IID iid{};
  auto fail = [&](HRESULT hr) {
    out.I32(hr);
    WriteErrorBlock(out, nullptr);
  };
  if (!r.U64(&id) || !r.U16(&method)) {
    fail(RPC_X_BAD_STUB_DATA);
  } else if (!Lookup(id, target, &iid)) {
    fail(CO_E_OBJNOTCONNECTED);
  } else {
    SetErrorInfo(0, nullptr);
    MessageWriter results;  // the method's own results, after the result and error information
    HRESULT hr = E_NOTIMPL;
    bool ok = true;
    switch (static_cast<Method>(method)) {
      case Method::kQueryInterface: {
        GUID want{};
        ok = r.Guid(&want) && r.AtEnd();
        if (!ok) break;
        CComPtr<IUnknown> got;
        hr = target->QueryInterface(want, reinterpret_cast<void**>(&got));
        if (SUCCEEDED(hr)) WriteInterface(results, got.get(), want);
        break;
      }
      case Method::kGetIDsOfNames: {
        std::uint32_t count = 0;
        ok = r.U32(&count) && count <= kMaxNames && r.CanHold(count, 4);
        if (!ok) break;
        std::vector<std::u16string> names(count);
        std::vector<LPOLESTR> pointers(count);
        for (std::uint32_t i = 0; i < count && ok; ++i) {
          bool is_null = false;
          ok = r.Text(&names[i], &is_null) && !is_null && names[i].find(u'\0') == std::u16string::npos;
          pointers[i] = names[i].data();
        }
        ok = ok && r.AtEnd();
        if (!ok) break;
        CComPtr<IDispatch> holder;
        IDispatch* disp = As<IDispatch>(target.get(), iid, holder);
        if (!disp) {
          hr = E_NOINTERFACE;
          results.U32(0);
          break;
        }
        std::vector<DISPID> ids(count, DISPID_UNKNOWN);
        hr = count ? disp->GetIDsOfNames(IID_NULL, pointers.data(), count, LOCALE_USER_DEFAULT, ids.data())
                   : DISP_E_UNKNOWNNAME;
        results.U32(count);
        for (DISPID d : ids) results.I32(d);
        break;
      }
      case Method::kInvoke:
        ok = ServeInvoke(r, target.get(), iid, &results, &hr);
        break;
      case Method::kCallMember:
        ok = ServeCallMember(r, target.get(), iid, &results, &hr);
        break;
      case Method::kFindConnectionPoint: {
        GUID want{};
        ok = r.Guid(&want) && r.AtEnd();
        if (!ok) break;
        CComPtr<IConnectionPointContainer> holder;
        IConnectionPointContainer* cpc = As<IConnectionPointContainer>(target.get(), iid, holder);
        CComPtr<IConnectionPoint> point;
        hr = cpc ? cpc->FindConnectionPoint(want, &point) : E_NOINTERFACE;
        if (SUCCEEDED(hr)) WriteInterface(results, point.get(), IID_IConnectionPoint);
        break;
      }
      case Method::kGetConnectionInterface:
      case Method::kAdvise:
      case Method::kUnadvise: {
        CComPtr<IConnectionPoint> holder;
        IConnectionPoint* cp = As<IConnectionPoint>(target.get(), iid, holder);
        if (static_cast<Method>(method) == Method::kGetConnectionInterface) {
          ok = r.AtEnd();
          if (!ok) break;
          IID point_iid{};
          hr = cp ? cp->GetConnectionInterface(&point_iid) : E_NOINTERFACE;
          results.Guid(point_iid);
        } else if (static_cast<Method>(method) == Method::kAdvise) {
          CComPtr<IUnknown> sink;
          ok = ReadInterface(r, IID_IUnknown, reinterpret_cast<IUnknown**>(&sink)) && r.AtEnd();
          if (!ok) break;
          DWORD cookie = 0;
          hr = !cp ? E_NOINTERFACE : sink ? cp->Advise(sink.get(), &cookie) : E_POINTER;
          results.U32(cookie);
        } else {
          std::uint32_t cookie = 0;
          ok = r.U32(&cookie) && r.AtEnd();
          if (!ok) break;
          hr = cp ? cp->Unadvise(cookie) : E_NOINTERFACE;
        }
        break;
      }
      case Method::kCreateInstance: {
        GUID want{};
        ok = r.Guid(&want) && r.AtEnd();
        if (!ok) break;
        CComPtr<IClassFactory> holder;
        IClassFactory* factory = As<IClassFactory>(target.get(), iid, holder);
        CComPtr<IUnknown> made;
        hr = factory ? factory->CreateInstance(nullptr, want, reinterpret_cast<void**>(&made)) : E_NOINTERFACE;
        if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
        if (SUCCEEDED(hr)) WriteInterface(results, made.get(), want);
        break;
      }
      case Method::kLockServer: {
        std::uint32_t lock = 0;
        ok = r.U32(&lock) && lock <= 1 && r.AtEnd();
        if (!ok) break;
        CComPtr<IClassFactory> holder;
        IClassFactory* factory = As<IClassFactory>(target.get(), iid, holder);
        hr = factory ? ServeLockServer(factory, lock != 0) : E_NOINTERFACE;
        break;
      }
      default: ok = false; break;
    }
    if (!ok) {
      fail(RPC_X_BAD_STUB_DATA);
    } else {
      out.I32(hr);
      CComPtr<IErrorInfo> info;
      if (FAILED(hr) && GetErrorInfo(0, &info) != S_OK) info.Release();
      WriteErrorBlock(out, info.get());
      std::vector<std::uint8_t> tail = results.Finish(MessageType::kReply, 0, 0);
      out.Raw(tail.data() + kHeaderSize, tail.size() - kHeaderSize);
    }
  }
  if (!Send(out.Finish(MessageType::kReply, in.header.call_id, in.header.chain))) Disconnect();
}

namespace {

// Appends a value written on its own, or VT_EMPTY when it cannot cross.
bool AppendValue(MessageWriter& out, const VARIANT& value, Connection& connection) {
  MessageWriter scratch;
  if (FAILED(WriteValue(scratch, value, connection.Interfaces()))) {
    connection.Forget(scratch.exported);
    out.U16(VT_EMPTY);
    return false;
  }
  out.exported.insert(out.exported.end(), scratch.exported.begin(), scratch.exported.end());
  const std::vector<std::uint8_t> bytes = scratch.Finish(MessageType::kReply, 0, 0);
  out.Raw(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize);
  return true;
}

void WriteText(MessageWriter& out, BSTR text) {
  if (text) {
    out.Text(text, SysStringLen(text));
  } else {
    out.NullText();
  }
}

}  // namespace

bool Connection::ServeInvoke(MessageReader& in, IUnknown* target, const IID& iid, MessageWriter* results,
                             HRESULT* hr) {
  std::int32_t dispid = 0;
  std::uint32_t lcid = 0, count = 0, named_count = 0;
  std::uint16_t flags = 0;
  if (!in.I32(&dispid) || !in.U32(&lcid) || !in.U16(&flags) || !in.U32(&count) || !in.U32(&named_count))
    return false;
  if (count > kMaxArgs || named_count > count || !in.CanHold(named_count, 4) || !in.CanHold(count, 3)) return false;
  std::vector<DISPID> named(named_count);
  for (DISPID& d : named) in.I32(&d);
  // holders own what was read; args are what the callee sees (by value, or
  // pointing into a holder for a by-reference argument).
  std::vector<VARIANT> holders(count), args(count);
  std::vector<std::uint8_t> modes(count);
  bool ok = in.ok();
  for (std::uint32_t i = 0; i < count; ++i) VariantInit(&holders[i]);
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    ok = in.U8(&modes[i]) && modes[i] <= 2 && ReadValue(in, &holders[i], *this);
    if (!ok) break;
    VARIANT& a = args[i];
    if (modes[i] == 0) {
      a = holders[i];
    } else if (modes[i] == 1) {
      ok = holders[i].vt != VT_EMPTY && holders[i].vt != VT_NULL;
      a.vt = static_cast<VARTYPE>(VT_BYREF | holders[i].vt);
      a.byref = &holders[i].llVal;
    } else {
      a.vt = VT_BYREF | VT_VARIANT;
      a.pvarVal = &holders[i];
    }
  }
  std::uint8_t want_result = 0;
  ok = ok && in.U8(&want_result) && want_result <= 1 && in.AtEnd();
  if (!ok) {
    for (VARIANT& h : holders) VariantClear(&h);
    return false;
  }
  CComPtr<IDispatch> holder;
  IDispatch* disp = As<IDispatch>(target, iid, holder);
  DISPPARAMS params{args.data(), named.data(), count, named_count};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT arg_error = 0;
  *hr = disp ? disp->Invoke(dispid, IID_NULL, lcid, flags, &params, want_result ? &result : nullptr, &info,
                            &arg_error)
             : E_NOINTERFACE;
  results->U32(arg_error);
  bool crossed = true;
  if (want_result) crossed &= AppendValue(*results, result, *this);
  for (std::uint32_t i = 0; i < count; ++i)
    if (modes[i]) crossed &= AppendValue(*results, holders[i], *this);
  if (!crossed && SUCCEEDED(*hr)) *hr = DISP_E_BADVARTYPE;
  if (*hr == DISP_E_EXCEPTION) {
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    results->U16(info.wCode);
    WriteText(*results, info.bstrSource);
    WriteText(*results, info.bstrDescription);
    WriteText(*results, info.bstrHelpFile);
    results->U32(info.dwHelpContext);
    results->I32(info.scode);
  }
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  VariantClear(&result);
  for (VARIANT& h : holders) VariantClear(&h);
  return true;
}

// ---- Connection: interface references ----

std::uint64_t Connection::ExportLocked(IUnknown* itf, const IID& iid, IUnknown* identity) {
  const auto key = std::make_pair(identity, iid);
  const auto found = export_ids_.find(key);
  if (found != export_ids_.end()) {
    ++exports_[found->second].refs;
    return found->second;
  }
  const std::uint64_t id = next_export_id_++;
  // The export keeps the object alive, and so its identity pointer valid as
  // a key, for as long as it is in the table.
  exports_.emplace(id, Export{CComPtr<IUnknown>(itf), iid, identity, 1});
  export_ids_.emplace(key, id);
  return id;
}

void Connection::WriteInterface(MessageWriter& out, IUnknown* itf, const IID& iid) {
  if (!itf) {
    out.U8(static_cast<std::uint8_t>(RefKind::kNull));
    out.U64(0);
    return;
  }
  CComPtr<IRemoteProxy> remote;
  if (SUCCEEDED(itf->QueryInterface(IRemoteProxy::kIid, reinterpret_cast<void**>(&remote))) &&
      remote->Self()->Owner() == this) {
    out.U8(static_cast<std::uint8_t>(RefKind::kReceivers));
    out.U64(remote->Self()->Id());
    return;
  }
  // Asked before the lock is taken: the identity of a proxy of another
  // connection is a call to its peer, and no call goes out under this
  // connection's lock. Let go after it, for the same reason. A proxy whose
  // peer is gone answers none; it is its own key then.
  CComPtr<IUnknown> identity;
  if (FAILED(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
    identity = itf;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = disconnected_ ? 0 : ExportLocked(itf, iid, identity.get());
  }
  out.U8(static_cast<std::uint8_t>(id ? RefKind::kSenders : RefKind::kNull));
  out.U64(id);
  if (id) out.exported.push_back(id);
}

void Connection::Forget(const std::vector<std::uint64_t>& exported) {
  std::vector<CComPtr<IUnknown>> last;
  {
    std::lock_guard lock(mutex_);
    for (std::uint64_t id : exported) {
      const auto it = exports_.find(id);
      if (it == exports_.end()) continue;
      if (--it->second.refs) continue;
      last.push_back(std::move(it->second.itf));
      export_ids_.erase({it->second.identity, it->second.iid});
      exports_.erase(it);
    }
  }
  // released here, outside the lock
}

bool Connection::ReadInterface(MessageReader& in, const IID& iid, IUnknown** itf) {
  *itf = nullptr;
  std::uint8_t kind = 0;
  std::uint64_t id = 0;
  if (!in.U8(&kind) || !in.U64(&id)) return false;
  switch (static_cast<RefKind>(kind)) {
    case RefKind::kNull: return true;
    case RefKind::kSenders: {
      void* p = nullptr;
      if (FAILED(ProxyFor(id, iid, 1, &p))) return false;
      *itf = static_cast<IUnknown*>(p);
      return true;
    }
    case RefKind::kReceivers: {
      // The export holds the object as the interface it went out as; the
      // message may name any other, and a pointer handed on as that would
      // be called through the wrong table. Taken as it went out, or as what
      // the object itself answers for iid; anything else is refused.
      CComPtr<IUnknown> mine;
      IID mine_iid{};
      if (id == kRootId || !Lookup(id, mine, &mine_iid)) return false;
      if (mine_iid == iid) {
        *itf = mine.Detach();
        return true;
      }
      return SUCCEEDED(mine->QueryInterface(iid, reinterpret_cast<void**>(itf))) && *itf;
    }
  }
  return false;
}

// ---- Connection: proxies ----

HRESULT Connection::ProxyFor(std::uint64_t id, const IID& riid, std::uint32_t refs, void** ppv) {
  // Interfaces other than these have no proxy of their own; a dispatch
  // event interface is answered by the IDispatch face.
  const IID& face = riid;
  std::lock_guard lock(mutex_);
  if (disconnected_) return RPC_E_DISCONNECTED;
  const auto it = proxies_.find(id);
  // An id stands for one interface of the peer's object (the peer exports
  // each interface under an id of its own), and the face handed out is the
  // one the proxy was made as: the same id named as another interface is a
  // peer's error, and taking it would hand out a pointer of the wrong kind.
  if (it != proxies_.end() && it->second->Iid() != riid) return RPC_X_BAD_STUB_DATA;
  if (it != proxies_.end() && it->second->TryAddRefLocked()) {
    it->second->owed += refs;
    *ppv = it->second->Face();  // with the reference just added
    return S_OK;
  }
  auto* proxy = new Proxy(shared_from_this(), id, face);
  proxy->owed = refs;
  proxies_[id] = proxy;  // replaces a proxy on its way out, which then leaves the map alone
  *ppv = proxy->Face();  // with the proxy's first reference
  return S_OK;
}

ULONG Connection::ReleaseProxy(Proxy* proxy) {
  std::uint32_t owed = 0;
  std::shared_ptr<Connection> ending;
  {
    std::lock_guard lock(mutex_);
    const ULONG n = proxy->ReleaseLocked();
    if (n) return n;
    const auto it = proxies_.find(proxy->Id());
    if (it != proxies_.end() && it->second == proxy) proxies_.erase(it);
    owed = disconnected_ ? 0 : proxy->owed;
    if (end_with_last_proxy_ && proxies_.empty() && !disconnected_) ending = shared_from_this();
  }
  if (owed) {
    MessageWriter w;
    w.U64(proxy->Id());
    w.U32(owed);
    if (!Send(w.Finish(MessageType::kRelease, 0, 0))) Disconnect();
  }
  // Last: the proxy may hold the last reference to this connection.
  delete proxy;
  // Its threads end and let it go; they are not waited for here, where the
  // caller may hold locks a call they serve is waiting for.
  if (ending) ending->Disconnect();
  return 0;
}

}  // namespace qv::remoting
