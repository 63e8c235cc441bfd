#pragma once
// The vtable face of a proxy for a dispatch interface, so that a client
// calls the peer's object early-bound, as it would in process. The IDL
// generator writes one class per interface (qv_idl_proxies), each member a
// single line handing the addresses of its parameters to CallMember; the
// member's descriptor - the same one that drives late binding on the
// object's side - says how each parameter crosses. Nothing about an
// interface is written twice.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/com/dispatch_table.h"
#include "platform/remoting/proxy.h"

namespace qv::remoting {

class ProxyFace {
 public:
  explicit ProxyFace(Proxy* owner) : owner_(owner) {}
  virtual ~ProxyFace() = default;
  ProxyFace(const ProxyFace&) = delete;
  ProxyFace& operator=(const ProxyFace&) = delete;

  // The face as its interface (no reference added).
  virtual IUnknown* Unknown() = 0;

 protected:
  // Calls the member on the peer. args holds the address of each parameter
  // in declaration order, the [retval] included. A failure with error
  // information comes back as the member's own HRESULT with the error
  // information on this thread, as an in-process call leaves it.
  HRESULT CallMember(const qv::com::MemberDesc& member, std::span<void* const> args);
  HRESULT FaceQueryInterface(const qv::com::InterfaceDesc& desc, IUnknown* self, REFIID riid, void** ppv);
  // Calls the member at `index` of the chain of the custom interface `face`
  // (its root's members first) on the peer; args as for CallMember.
  HRESULT CallCustomMember(const qv::com::InterfaceDesc& face, std::uint32_t index, std::span<void* const> args);

  Proxy* const owner_;  // owns this face; counts its references
};

// One generated proxy class, registered by interface identifier.
struct ProxyClass {
  const IID* iid;
  ProxyFace* (*make)(Proxy* owner);
  // For a custom (vtable-only) interface, its members with their thunks:
  // calls of it cross as the member's place in the chain, and the side
  // that owns the object calls the member through the thunk. Null for a
  // dispatch interface, whose calls cross as Invoke.
  const qv::com::InterfaceDesc* members = nullptr;
};

// Registers a class for the life of the module that holds it (a static of
// the generated source); the first registration of an interface is the one
// used. The class is taken out when the module goes, so that no entry is
// left pointing into an unloaded library, and a later registration of the
// same interface takes its place.
class ProxyRegistration {
 public:
  explicit ProxyRegistration(const ProxyClass& cls);
  ~ProxyRegistration();
  ProxyRegistration(const ProxyRegistration&) = delete;
  ProxyRegistration& operator=(const ProxyRegistration&) = delete;

 private:
  const ProxyClass* cls_;
};

// The class registered for iid, or null.
const ProxyClass* FindProxyClass(const IID& iid);

template <class I>
class TypedProxy : public I, public ProxyFace {
 public:
  explicit TypedProxy(Proxy* owner) : ProxyFace(owner) {}

  IUnknown* Unknown() override { return static_cast<I*>(this); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return FaceQueryInterface(I::kDispatch, static_cast<I*>(this), riid, ppv);
  }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }

  HRESULT GetTypeInfoCount(UINT* pctinfo) override { return owner_->GetTypeInfoCount(pctinfo); }
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
    return owner_->GetTypeInfo(iTInfo, lcid, ppTInfo);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override {
    return owner_->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
  }
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
    return owner_->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
  }

  template <class Face>
  static ProxyFace* Make(Proxy* owner) {
    return new Face(owner);
  }

 protected:
  HRESULT Call(const qv::com::MemberDesc& member, std::initializer_list<void*> args) {
    return CallMember(member, std::span<void* const>(args.begin(), args.size()));
  }
};

}  // namespace qv::remoting
