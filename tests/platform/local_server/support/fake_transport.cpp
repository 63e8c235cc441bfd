/*
 * Carries class-object calls over a plain socket with two kinds of request. Connect wraps the
 * descriptor in a shared Connection and hands out a factory proxy; creating through it sends 'C'
 * and waits for a CreateReply, and the last release of the resulting thing proxy sends 'R' with
 * its id. Serve answers at the other end from a single loop, holding created objects by id until
 * they are released or the stream ends. Replies do not say which request they answer, so one
 * exchange must finish before the next begins.
 */
#include "tests/platform/local_server/support/fake_transport.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/com/class_factory.h"
#include "platform/files/descriptor_io.h"
#include "tests/platform/local_server/support/thing.h"

namespace qv::local_server::testing {
namespace {

// Crosses the socket as raw bytes, so both ends must agree on this layout.
struct CreateReply {
  HRESULT hr;
  std::uint32_t id;
  std::int32_t pid;
};

// A stream socket may deliver fewer bytes than asked for, so this loops until all have come. On
// false the buffer may be partly filled.
bool ReadExactly(int fd, void* buffer, size_t size) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t got = read(fd, p, size);
    if (got <= 0) return false;
    p += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool Write(int fd, const void* data, size_t size) {
  return sys::WriteFully(fd, std::string_view(static_cast<const char*>(data), size));
}

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  // The count starts at one for the creator, and each proxy adds its own; the last Release closes
  // the descriptor.
  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }
  HRESULT Create(CreateReply* reply) {
    // Held over both the write and the read, so that no other thread can send in between and take
    // this reply.
    std::lock_guard lock(mutex_);
    const char op = 'C';
    if (!Write(fd_, &op, 1) || !ReadExactly(fd_, reply, sizeof *reply)) return E_FAIL;
    return reply->hr;
  }
  void ReleaseObject(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    char message[5] = {'R'};
    // The id starts at an odd offset, so it is copied bytewise rather than stored through a
    // pointer.
    memcpy(message + 1, &id, sizeof id);
    Write(fd_, message, sizeof message);
  }

 private:
  ~Connection() { close(fd_); }
  int fd_;
  std::atomic<int> refs_{1};
  std::mutex mutex_;
};

template <class I>
class Proxy : public I {
 public:
  explicit Proxy(Connection* connection) : connection_(connection) { connection_->AddRef(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == I::kIid) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // Gone comes first because it may still write to the connection, and it cannot move into the
      // destructor, where the derived override would no longer be called.
      Gone();
      connection_->Release();
      delete this;
    }
    return left;
  }

 protected:
  virtual ~Proxy() = default;
  virtual void Gone() {}
  Connection* connection_;

 private:
  // Starts at zero, so a creator takes a reference before QueryInterface; its own Release then
  // deletes the proxy if the query failed.
  std::atomic<ULONG> refs_{0};
};

class ThingProxy final : public Proxy<IThing> {
 public:
  ThingProxy(Connection* connection, const CreateReply& reply) : Proxy(connection), reply_(reply) {}
  // Answered from the create reply, without another round trip.
  HRESULT ServerPid(LONG* pid) override {
    *pid = reply_.pid;
    return S_OK;
  }

 private:
  void Gone() override { connection_->ReleaseObject(reply_.id); }
  CreateReply reply_;
};

class FactoryProxy final : public Proxy<IClassFactory> {
 public:
  using Proxy::Proxy;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CreateReply reply{};
    if (HRESULT hr = connection_->Create(&reply); FAILED(hr)) return hr;
    auto* thing = new ThingProxy(connection_, reply);
    thing->AddRef();
    const HRESULT hr = thing->QueryInterface(riid, ppv);
    // If the query failed, this is the last reference, and the server is told to drop the object
    // too.
    thing->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// Takes over fd whatever the result: if riid is not supported, the final Release below closes it.
HRESULT FakeTransport::Connect(int fd, REFIID riid, void** ppv) {
  auto* connection = new Connection(fd);
  auto* factory = new FactoryProxy(connection);
  connection->Release();  // the proxy holds it now
  factory->AddRef();
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

void FakeTransport::Serve(int fd, IUnknown* class_object) {
  IClassFactory* factory = nullptr;
  class_object->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
  std::map<std::uint32_t, IUnknown*> objects;
  std::uint32_t next = 1;
  // Without a class factory the loop never runs and the client just sees the socket close.
  for (char op = 0; factory && ReadExactly(fd, &op, 1);) {
    if (op == 'C') {
      IUnknown* object = nullptr;
      CreateReply reply{factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), 0,
                        static_cast<std::int32_t>(getpid())};
      // Only a created object gets an id: the first takes 1 and next becomes 2, while a failed
      // create replies with 0.
      if (SUCCEEDED(reply.hr)) objects[reply.id = next++] = object;
      if (!Write(fd, &reply, sizeof reply)) break;
    } else if (op == 'R') {
      std::uint32_t id = 0;
      if (!ReadExactly(fd, &id, sizeof id)) break;
      if (auto it = objects.find(id); it != objects.end()) {
        it->second->Release();
        objects.erase(it);
      }
    } else {
      break;
    }
  }
  // Releases what a client left behind when it went without sending 'R' for each object.
  for (auto& [id, object] : objects) object->Release();
  if (factory) factory->Release();
  close(fd);
}

}  // namespace qv::local_server::testing
