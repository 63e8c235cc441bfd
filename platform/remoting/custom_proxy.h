#pragma once
// The vtable face of a proxy for a custom (IUnknown-derived, oleautomation)
// interface. Such an object has no Invoke to send calls to, so each member
// crosses as its place in the interface's chain with its arguments typed by
// the member's descriptor, and the side that owns the object calls the real
// member through the descriptor's thunk. The IDL generator writes, per
// interface, the descriptors and a class whose members are one line each:
//
//   HRESULT ConnectProject(BSTR Request, BSTR* OutData) override {
//     return Call(0, {&Request, &OutData});
//   }
#include <cstdint>
#include <initializer_list>

#include "platform/com/dispatch_table.h"
#include "platform/remoting/typed_proxy.h"

namespace qv::remoting {

template <class I>
class CustomProxy : public I, public ProxyFace {
 public:
  CustomProxy(Proxy* owner, const qv::com::InterfaceDesc& desc) : ProxyFace(owner), desc_(desc) {}

  IUnknown* Unknown() override { return static_cast<I*>(this); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return FaceQueryInterface(desc_, static_cast<I*>(this), riid, ppv);
  }
  ULONG AddRef() override { return owner_->AddRef(); }
  ULONG Release() override { return owner_->Release(); }

  template <class Face>
  static ProxyFace* Make(Proxy* owner) {
    return new Face(owner);
  }

 protected:
  // index: the member's place in the chain, the root interface's first.
  HRESULT Call(std::uint32_t index, std::initializer_list<void*> args) {
    return CallCustomMember(desc_, index, std::span<void* const>(args.begin(), args.size()));
  }

 private:
  const qv::com::InterfaceDesc& desc_;
};

}  // namespace qv::remoting
