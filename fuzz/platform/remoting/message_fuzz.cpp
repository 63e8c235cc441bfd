// Feeds arbitrary bytes to a connection as the stream its peer sends: the
// message reader, the values in the messages and the requests they make of
// an exported object. Whatever arrives is answered or refused; nothing
// crashes, leaks or reads past what was received.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "fuzz/platform/remoting/fuzz_object.h"
#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/remoting/connection.h"

namespace {

class CFuzzTarget : public CComObjectRootEx<CComMultiThreadModel>,
                    public IDispatchImpl<IFuzzTarget>,
                    public IFuzzLedger,
                    public qv::com::ConnectionPointContainer {
 public:
  QV_INTERFACE_MAP_BEGIN(CFuzzTarget)
    QV_INTERFACE(IFuzzTarget)
    QV_INTERFACE_AS(IDispatch, IFuzzTarget)
    QV_INTERFACE(IFuzzLedger)
    QV_INTERFACE(IConnectionPointContainer)
  QV_INTERFACE_MAP_END()

  CFuzzTarget() { AddConnectionPoint(&events); }
  ~CFuzzTarget() {
    if (kept_) kept_->Release();
    if (kept_ledger_) kept_ledger_->Release();
  }

  HRESULT Add(BSTR entry, SAFEARRAY* values, LONG* count, VARIANT* last) override {
    *count += values ? static_cast<LONG>(SafeArrayGetDim(values)) : 1;
    last->vt = VT_BSTR;
    last->bstrVal = qv::AllocBstr(qv::BstrView(entry));
    return S_OK;
  }
  HRESULT Hold(IFuzzLedger* other, IFuzzLedger** self) override {
    if (other) other->AddRef();
    if (kept_ledger_) kept_ledger_->Release();
    kept_ledger_ = other;
    *self = this;
    (*self)->AddRef();
    return S_OK;
  }
  // The input may have made it keep itself.
  void Forget() {
    Keep(nullptr);
    Hold(nullptr, &dropped_);
    dropped_->Release();
  }

  HRESULT Echo(VARIANT value, VARIANT* result) override { return VariantCopy(result, &value); }
  HRESULT Keep(IDispatch* object) override {
    if (object) object->AddRef();
    if (kept_) kept_->Release();
    kept_ = object;
    return S_OK;
  }
  HRESULT Sum(SAFEARRAY* values, LONG* total) override {
    *total = values ? static_cast<LONG>(SafeArrayGetDim(values)) : 0;
    return S_OK;
  }
  HRESULT get_Text(BSTR* value) override {
    *value = qv::AllocBstr(text_);
    return S_OK;
  }
  HRESULT put_Text(BSTR value) override {
    text_ = qv::BstrView(value);
    return S_OK;
  }
  HRESULT Swap(BSTR* text, VARIANT* value) override {
    SysFreeString(*text);
    *text = qv::AllocBstr(u"swapped");
    return VariantClear(value);
  }

  // Sinks are kept, never called. The point's interface has no proxy, so
  // that a sink of the peer is refused here without asking the peer, which
  // never answers.
  static constexpr IID kEvents = qv::GuidFrom("5C8E1A72-3D4B-4E69-9F10-2A7B6C5D8EFF");
  qv::com::ConnectionPoint events{this, kEvents};

 private:
  IDispatch* kept_ = nullptr;
  IFuzzLedger* kept_ledger_ = nullptr;
  IFuzzLedger* dropped_ = nullptr;
  std::u16string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  CComObject<CFuzzTarget>* object = nullptr;
  CComObject<CFuzzTarget>::CreateInstance(&object);
  object->AddRef();
  // What the connection answers is read and dropped, so that it never waits
  // on a full socket.
  std::thread drain([fd = fds[1]] {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  {
    auto connection = std::make_shared<qv::remoting::Connection>(fds[0], static_cast<IFuzzTarget*>(object));
    connection->Feed(std::span<const std::uint8_t>(data, size));
    connection->Close();  // shuts the socket down: the drain ends
  }
  drain.join();
  ::close(fds[1]);
  object->Forget();
  object->Release();
  return 0;
}
