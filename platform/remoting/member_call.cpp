// Calls of custom (IUnknown-derived, oleautomation) interfaces across a
// connection: both ends hold the same generated descriptors, so only the
// values cross, each typed by its parameter.
//
// Request: object id, kCallMember, the face's IID (the interface the proxy
// stands for), u32 the member's place in the face's chain (the root
// interface's members first), then each [in] and [in, out] argument in
// declaration order. Reply (after the result and the error information):
// each [out] and [in, out] value in declaration order, only when the call
// succeeded.
#include <cstring>
#include <vector>

#include "platform/errors/errorinfo.h"
#include "platform/remoting/connection.h"
#include "platform/remoting/proxy.h"
#include "platform/remoting/rpc_errors.h"
#include "platform/remoting/typed_proxy.h"
#include "platform/remoting/value_codec.h"

namespace qv::remoting {
namespace {

using qv::com::InterfaceDesc;
using qv::com::MemberDesc;
using qv::com::ParamDesc;

VARTYPE BaseType(const ParamDesc& p) { return p.vt & ~VT_BYREF; }
bool IsInterface(VARTYPE base) { return base == VT_UNKNOWN || base == VT_DISPATCH; }

const IID& InterfaceOf(const ParamDesc& p) {
  if (p.iid) return *p.iid;
  return BaseType(p) == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
}

// The member at `index` of face's chain, with the interface that declares
// it; null for an index beyond the chain.
const MemberDesc* MemberAt(const InterfaceDesc& face, std::uint32_t index, const InterfaceDesc** declaring) {
  std::vector<const InterfaceDesc*> chain;
  for (const InterfaceDesc* d = &face; d; d = d->base) chain.push_back(d);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (index < (*it)->member_count) {
      *declaring = *it;
      return &(*it)->members[index];
    }
    index -= (*it)->member_count;
  }
  return nullptr;
}

// Writes the value a parameter holds at `storage` (the VARIANT itself for
// a VARIANT parameter, else the value's bytes).
HRESULT WriteParam(MessageWriter& out, const ParamDesc& p, const void* storage, InterfaceCodec& itfs) {
  const VARTYPE base = BaseType(p);
  if (base == VT_VARIANT) return WriteValue(out, *static_cast<const VARIANT*>(storage), itfs);
  if (IsInterface(base)) {
    itfs.WriteInterface(out, *static_cast<IUnknown* const*>(storage), InterfaceOf(p));
    return S_OK;
  }
  VARIANT v;
  VariantInit(&v);
  v.vt = base;
  std::memcpy(&v.llVal, storage, PayloadSize(base));
  return WriteValue(out, v, itfs);
}

// Reads a parameter's value into *value: the VARIANT itself for a VARIANT
// parameter, else a VARIANT of exactly the parameter's type (an interface
// pointer as the interface the parameter names). False for anything else.
bool ReadParam(MessageReader& in, const ParamDesc& p, VARIANT* value, InterfaceCodec& itfs) {
  VariantInit(value);
  const VARTYPE base = BaseType(p);
  if (base == VT_VARIANT) return ReadValue(in, value, itfs);
  if (IsInterface(base)) {
    IUnknown* itf = nullptr;
    // Already the interface the parameter names, an object coming home too.
    if (!itfs.ReadInterface(in, InterfaceOf(p), &itf)) return false;
    value->vt = base;
    value->punkVal = itf;
    return true;
  }
  if (!ReadValue(in, value, itfs)) return false;
  if (value->vt == base) return true;
  VariantClear(value);
  in.Fail();
  return false;
}

// Where a parameter's value is, from the address of the parameter: a
// pointer parameter points at it, a value parameter is it.
void* StorageOf(const ParamDesc& p, void* at) { return (p.vt & VT_BYREF) ? *static_cast<void**>(at) : at; }

// Frees what a caller's variable of the parameter's type holds.
void ClearStorage(const ParamDesc& p, void* storage) {
  const VARTYPE base = BaseType(p);
  if (base == VT_VARIANT) {
    VariantClear(static_cast<VARIANT*>(storage));
    return;
  }
  VARIANT old;
  VariantInit(&old);
  old.vt = base;
  std::memcpy(&old.llVal, storage, PayloadSize(base));
  VariantClear(&old);
  std::memset(storage, 0, PayloadSize(base));
}

// Moves a value read by ReadParam into the caller's variable.
void MoveInto(const ParamDesc& p, void* storage, VARIANT& value) {
  if (BaseType(p) == VT_VARIANT) {
    *static_cast<VARIANT*>(storage) = value;
  } else {
    std::memcpy(storage, &value.llVal, PayloadSize(BaseType(p)));
  }
  VariantInit(&value);
}

bool IsIn(const ParamDesc& p) { return (p.flags & PARAMFLAG_FIN) != 0; }
bool IsOut(const ParamDesc& p) { return (p.flags & PARAMFLAG_FOUT) != 0; }

}  // namespace

HRESULT Proxy::CallCustom(const InterfaceDesc& face, std::uint32_t index, std::span<void* const> args) {
  const InterfaceDesc* declaring = nullptr;
  const MemberDesc* member = MemberAt(face, index, &declaring);
  if (!member || args.size() != member->param_count) return E_INVALIDARG;
  const std::span<const ParamDesc> params(member->params, member->param_count);
  for (std::size_t k = 0; k < params.size(); ++k) {
    const ParamDesc& p = params[k];
    if (!(p.vt & VT_BYREF)) continue;
    void* storage = StorageOf(p, args[k]);
    if (!storage) return E_POINTER;
    // An [out] starts empty: the caller's variable may hold anything.
    if (!IsIn(p)) {
      if (BaseType(p) == VT_VARIANT) {
        VariantInit(static_cast<VARIANT*>(storage));
      } else {
        std::memset(storage, 0, PayloadSize(BaseType(p)));
      }
    }
  }
  MessageWriter w;
  Begin(w, Method::kCallMember);
  w.Guid(*face.iid);
  w.U32(index);
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (!IsIn(params[k])) continue;
    if (FAILED(WriteParam(w, params[k], StorageOf(params[k], args[k]), connection_->Interfaces()))) {
      connection_->Forget(w.exported);
      return DISP_E_BADVARTYPE;
    }
  }
  std::vector<std::uint8_t> reply;
  std::optional<MessageReader> in;
  const HRESULT hr = Round(w, &reply, &in);
  if (FAILED(hr)) return hr;
  // Every value is read before any is handed over, so that a reply that
  // breaks off leaves the caller's variables as they were.
  std::vector<VARIANT> values(params.size());
  bool ok = true;
  for (std::size_t k = 0; k < params.size(); ++k) {
    VariantInit(&values[k]);
    if (ok && IsOut(params[k])) ok = ReadParam(*in, params[k], &values[k], connection_->Interfaces());
  }
  ok = ok && in->AtEnd();
  if (!ok) {
    for (VARIANT& v : values) VariantClear(&v);
    return RPC_X_BAD_STUB_DATA;
  }
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (!IsOut(params[k])) continue;
    void* storage = StorageOf(params[k], args[k]);
    if (IsIn(params[k])) ClearStorage(params[k], storage);
    MoveInto(params[k], storage, values[k]);
  }
  return hr;
}

bool Connection::ServeCallMember(MessageReader& in, IUnknown* target, const IID& iid, MessageWriter* results,
                                 HRESULT* hr) {
  GUID face_iid{};
  std::uint32_t index = 0;
  if (!in.Guid(&face_iid) || !in.U32(&index)) return false;
  const ProxyClass* cls = FindProxyClass(face_iid);
  if (!cls || !cls->members) {
    *hr = E_NOINTERFACE;  // this side knows no such custom interface
    return true;
  }
  const InterfaceDesc& face = *cls->members;
  const InterfaceDesc* declaring = nullptr;
  const MemberDesc* member = MemberAt(face, index, &declaring);
  if (!member) return false;
  const std::span<const ParamDesc> params(member->params, member->param_count);

  // The slots the thunk takes its arguments from: exactly the parameter's
  // type, [out] ones zeroed; this side owns whatever they hold.
  std::vector<VARIANT> slots(params.size());
  bool ok = true;
  for (std::size_t k = 0; k < params.size(); ++k) {
    VariantInit(&slots[k]);
    if (!ok) continue;
    if (IsIn(params[k])) {
      ok = ReadParam(in, params[k], &slots[k], *this);
    } else if (BaseType(params[k]) != VT_VARIANT) {
      slots[k].vt = BaseType(params[k]);  // so that what the member leaves there is freed
    }
  }
  ok = ok && in.AtEnd();
  CComPtr<IUnknown> holder;
  void* self = nullptr;
  if (ok) {
    if (iid == *face.iid) {
      self = target;  // exported as this interface: the pointer is the face
    } else if (SUCCEEDED(target->QueryInterface(*face.iid, reinterpret_cast<void**>(&holder)))) {
      self = holder.get();
    }
  }
  if (ok && !self) *hr = E_NOINTERFACE;
  if (ok && self) {
    for (const InterfaceDesc* d = &face; d != declaring; d = d->base) self = d->to_base(self);
    *hr = member->thunk(self, slots.data());
    if (SUCCEEDED(*hr)) {
      MessageWriter scratch;
      bool crossed = true;
      for (std::size_t k = 0; k < params.size() && crossed; ++k) {
        if (!IsOut(params[k])) continue;
        const void* storage = BaseType(params[k]) == VT_VARIANT ? static_cast<const void*>(&slots[k])
                                                                 : static_cast<const void*>(&slots[k].llVal);
        crossed = SUCCEEDED(WriteParam(scratch, params[k], storage, *this));
      }
      if (crossed) {
        results->exported.insert(results->exported.end(), scratch.exported.begin(), scratch.exported.end());
        const std::vector<std::uint8_t> bytes = scratch.Finish(MessageType::kReply, 0, 0);
        results->Raw(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize);
      } else {
        Forget(scratch.exported);
        *hr = DISP_E_BADVARTYPE;  // a value the member gave cannot cross
      }
    }
  }
  for (VARIANT& slot : slots) VariantClear(&slot);
  return ok;
}

}  // namespace qv::remoting
