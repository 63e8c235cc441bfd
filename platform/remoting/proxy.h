#pragma once
// The stand-in on this side for one interface of an object of the peer.
// It answers IDispatch, IConnectionPointContainer, IConnectionPoint and
// IClassFactory (a local server's class object) by sending the call over
// its connection; an interface whose generated proxy class is registered
// gets that vtable face (typed_proxy.h for dispatch interfaces,
// custom_proxy.h for oleautomation custom ones). An interface
// of neither kind has no proxy: asking for it fails with E_NOINTERFACE.
// Internal to the remoting library.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_table.h"
#include "platform/remoting/message.h"

namespace qv::remoting {

class Connection;
class ProxyFace;

// What a proxy answers to QueryInterface for kIid: itself, so that a proxy
// of this connection handed back to the peer becomes the peer's own object
// again instead of a proxy of a proxy.
struct IRemoteProxy : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("6F1C2A40-8D3B-4E52-9A07-5B1E0C7D2F91");
  virtual class Proxy* Self() = 0;

 protected:
  ~IRemoteProxy() = default;
};

class Proxy final : public IDispatch,
                    public IConnectionPointContainer,
                    public IConnectionPoint,
                    public IClassFactory,
                    public IRemoteProxy {
 public:
  Proxy(std::shared_ptr<Connection> connection, std::uint64_t id, const IID& iid);

  // The interface pointer this proxy stands for, one reference added.
  IUnknown* Interface();
  // The same without adding one.
  IUnknown* Face();
  std::uint64_t Id() const { return id_; }
  const IID& Iid() const { return iid_; }
  Connection* Owner() const { return connection_.get(); }

  // Guarded by the connection's lock: references the peer counts for this
  // proxy, handed back when it goes, and the local count's way down.
  std::uint32_t owed = 0;
  bool TryAddRefLocked();  // false once the proxy is on its way out
  ULONG ReleaseLocked() { return --refs_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDispatch
  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  // IConnectionPoint
  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  // IClassFactory
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  HRESULT LockServer(BOOL fLock) override;

  Proxy* Self() override { return this; }

  // A member of a custom interface: the [in] arguments cross typed by the
  // member's descriptor, the [out] ones come back into the caller's
  // variables (cleared first; an [in, out] value is replaced only when the
  // call succeeds). See member_call.cpp.
  HRESULT CallCustom(const qv::com::InterfaceDesc& face, std::uint32_t index, std::span<void* const> args);

 private:
  friend class Connection;
  ~Proxy();
  void Begin(MessageWriter& w, Method method) const;
  // Sends the request; gives the call's result, with the reply's error
  // information put on this thread and *in placed at the method's own
  // results, or the failure of the transport.
  HRESULT Round(MessageWriter& w, std::vector<std::uint8_t>* reply, std::optional<MessageReader>* in);
  // A call that names an interface and answers with one, as `wanted`.
  HRESULT InterfaceRound(Method method, const IID& named, const IID& wanted, IUnknown** itf);
  HRESULT RemoteQueryInterface(const IID& riid, void** ppv);

  std::shared_ptr<Connection> connection_;
  ProxyFace* face_ = nullptr;  // the vtable face of a registered interface
  const std::uint64_t id_;
  const IID iid_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace qv::remoting
