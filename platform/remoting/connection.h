#pragma once
// The state of one remoting connection, shared by the channel and by every
// proxy made on it (a proxy may outlive its channel; its calls then fail).
// Internal to the remoting library.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/remoting/message.h"
#include "platform/remoting/value_codec.h"
#include "platform/locks/ranked.h"

namespace qv::remoting {

class Proxy;

// The object id that names the root a side exports.
constexpr std::uint64_t kRootId = 0;

class Connection final : public std::enable_shared_from_this<Connection>, private InterfaceCodec {
 public:
  Connection(int fd, IUnknown* root);
  ~Connection();

  void Start();  // starts the first thread; separate from the constructor for shared_from_this
  // For a connection nobody owns but its proxies: it ends when the last
  // proxy goes. Called before Start.
  void EndWithLastProxy() { end_with_last_proxy_ = true; }
  HRESULT ImportRoot(REFIID riid, void** ppv);
  void Close();
  // Ends the connection without waiting for its threads.
  void Disconnect();
  void WaitForPeer();
  bool Connected() const;
  std::size_t ExportedObjects() const;
  std::size_t ImportedObjects() const;

  // Sends a request built by the caller (the writer holds the object id and
  // method already) and waits for its reply, serving calls back into this
  // chain meanwhile. RPC_E_DISCONNECTED when the peer is gone.
  HRESULT Call(MessageWriter& request, std::vector<std::uint8_t>* reply);

  // A proxy for the peer's object id as riid, with `refs` references the
  // peer counts for it handed to the proxy; *ppv gets one local reference.
  HRESULT ProxyFor(std::uint64_t id, const IID& riid, std::uint32_t refs, void** ppv);
  // A proxy's Release: counted under the connection's lock, so that a proxy
  // is never found again once it is on its way out. The last one hands the
  // peer's references back and deletes the proxy.
  ULONG ReleaseProxy(Proxy* proxy);

  // Handles a stream of messages as the reader thread would, but serves
  // every request on the calling thread, in order; stops at the first
  // header the connection could not go on after. For the message reader's
  // fuzz target, on a connection that was never started.
  void Feed(std::span<const std::uint8_t> stream);

  // Reads the error information block of a reply and puts it on the
  // calling thread (or clears the thread's).
  bool ReadErrorInfo(MessageReader& in);

  InterfaceCodec& Interfaces() { return *this; }

  // Takes back the references a message that is not sent would have handed
  // to the peer.
  void Forget(const std::vector<std::uint64_t>& exported);

 private:
  struct Incoming {
    MessageHeader header;
    std::vector<std::uint8_t> body;
  };
  struct Waiter {
    std::uint64_t call_id = 0;
    std::uint64_t chain = 0;
    bool done = false;
    // Serving a call back into its chain, outside the lock: it reads
    // nothing until that ends, so waking it gives the socket no reader.
    bool serving = false;
    std::vector<std::uint8_t> reply;
    std::deque<Incoming> inbox;
    std::condition_variable_any cv;
  };
  struct Export {
    CComPtr<IUnknown> itf;  // the interface pointer as riid, held as IUnknown
    IID iid;
    IUnknown* identity;
    std::uint64_t refs;  // references the peer holds
  };

  // InterfaceCodec
  void WriteInterface(MessageWriter& out, IUnknown* itf, const IID& iid) override;
  bool ReadInterface(MessageReader& in, const IID& iid, IUnknown** itf) override;

  // Reads one whole message; false when the connection cannot go on.
  bool ReadMessage(Incoming* in);
  // Whether the read buffer holds a whole message (or a header the
  // connection cannot go on after).
  bool BufferedMessage() const;
  // Reads from the socket until the buffer holds `need` bytes (at most its
  // size) past its start.
  bool Fill(std::size_t need);
  // Takes the reader's turn (reading_) for one message, the lock let go
  // while reading; false, disconnected, when the connection cannot go on.
  // Whole messages read with it go to *more, in order. When what follows
  // them ends the connection, the replies among them are delivered before
  // it ends. Called and returns with the lock held.
  bool ReadInTurn(std::unique_lock<qv::locks::Mutex>& lock, Incoming* in, std::vector<Incoming>* more);
  // Hands on what ReadInTurn read besides its first message.
  void DeliverRestLocked(std::vector<Incoming>& more);
  // Arms the socket in the poll set for one message (or disarms it, so
  // that a thread reading for itself wakes no poller).
  void ArmLocked(bool armed);
  // Serves the first message of `from` outside the lock.
  void ServeFirst(std::unique_lock<qv::locks::Mutex>& lock, std::deque<Incoming>& from);
  // A reply goes to its caller, a call back into a waiting chain to that
  // chain's waiting thread; true for what the pool serves (left in `in`).
  bool DeliverLocked(Incoming& in);
  void QueueLocked(Incoming&& in);
  // Whenever nobody reads the socket, wakes (or starts) a thread that will.
  void EnsureReaderLocked();
  void SpawnWorkerLocked();
  bool ReadExact(void* data, std::size_t size);
  bool Send(const std::vector<std::uint8_t>& bytes);
  void WorkerLoop();
  void Serve(Incoming& in);
  void ServeRelease(const Incoming& in);
  void ServeRequest(const Incoming& in);
  // A class object's LockServer for the peer, counted per connection.
  HRESULT ServeLockServer(IClassFactory* factory, bool lock);
  bool ServeInvoke(MessageReader& in, IUnknown* target, const IID& iid, MessageWriter* results, HRESULT* hr);
  // A member of a custom interface, through its thunk (member_call.cpp).
  bool ServeCallMember(MessageReader& in, IUnknown* target, const IID& iid, MessageWriter* results, HRESULT* hr);
  // The exported object an id names, with its interface; false when unknown.
  bool Lookup(std::uint64_t id, CComPtr<IUnknown>& itf, IID* iid);
  // identity: the object's IUnknown, asked for before the lock was taken.
  std::uint64_t ExportLocked(IUnknown* itf, const IID& iid, IUnknown* identity);

  const int fd_;
  // The pool's pollers wait here: the socket, one-shot, armed while nobody
  // reads it; and stop_fd_, set once the connection ends, which wakes them all.
  const int epoll_fd_;
  const int stop_fd_;
  CComPtr<IUnknown> root_;
  qv::locks::Mutex write_mutex_{qv::locks::Rank::kLeaf, "remoting send"};

  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeafOuter, "remoting channel"};
  std::condition_variable_any state_cv_;  // disconnected_ and released_ change
  std::condition_variable_any pool_cv_;   // work for the pool arrives, or the pool ends
  bool end_with_last_proxy_ = false;
  bool disconnected_ = false;
  bool released_ = false;  // the peer's references are gone after disconnecting
  bool stopping_ = false;
  std::uint64_t next_call_id_ = 1;
  std::uint64_t next_export_id_ = 1;
  std::unordered_map<std::uint64_t, Waiter*> waiting_;
  std::unordered_map<std::uint64_t, std::vector<Waiter*>> chains_;
  std::unordered_map<std::uint64_t, Export> exports_;
  std::map<std::pair<IUnknown*, IID>, std::uint64_t> export_ids_;
  std::unordered_map<std::uint64_t, Proxy*> proxies_;
  std::deque<Incoming> queue_;
  // One thread at a time reads the socket (reading_); the others wait for
  // their reply, for work, or (pollers_) for the socket to have something.
  bool reading_ = false;
  bool armed_ = false;
  std::size_t pollers_ = 0;
  std::size_t idle_workers_ = 0;
  std::vector<std::thread> workers_;
  // The peer's locks on this side's class objects, one entry per lock:
  // taken back when the peer goes, so that a client that dies holding one
  // does not keep its server running.
  std::vector<CComPtr<IClassFactory>> server_locks_;
  // What was read from the socket past the messages taken so far: owned by
  // the thread that holds the reader's turn, and never a whole message once
  // the turn ends (ReadInTurn takes those), so no message waits unseen by
  // the pollers.
  std::vector<std::uint8_t> read_buffer_;
  std::size_t read_begin_ = 0;
  std::size_t read_end_ = 0;
};

// The logical thread the calling thread's calls belong to.
std::uint64_t CurrentChain();

}  // namespace qv::remoting
