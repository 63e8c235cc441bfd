/*
 * Carries calls on a remote object's interface over the connection and hands the answers back as
 * the results of the local call. Begin writes the object id and method number, the calling method
 * adds its arguments, and Round sends the message and reads the result code and error information
 * that lead the reply; what is left in the reader belongs to the method. Methods that answer with
 * an interface share InterfaceRound. Type information and the enumerators are answered here
 * without asking the peer. References are added locally, but the last step down goes through the
 * connection.
 */
#include "platform/remoting/proxy.h"

#include <cstring>

#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "platform/remoting/connection.h"
#include "platform/remoting/rpc_errors.h"
#include "platform/remoting/typed_proxy.h"
#include "platform/remoting/value_codec.h"

namespace qv::remoting {
namespace {

// Both limits are checked before anything is written, so an oversized call fails with E_INVALIDARG
// and sends nothing.
constexpr std::uint32_t kMaxNames = 1024;
constexpr std::uint32_t kMaxArgs = 1024;

}  // namespace

// refs_ starts at 1, which is the creator's reference. face_ stays null when no class is
// registered for the interface, and Face then picks one of the proxy's own bases.
Proxy::Proxy(std::shared_ptr<Connection> connection, std::uint64_t id, const IID& iid)
    : connection_(std::move(connection)), id_(id), iid_(iid) {
  if (const ProxyClass* cls = FindProxyClass(iid)) face_ = cls->make(this);
}

Proxy::~Proxy() { delete face_; }

IUnknown* Proxy::Interface() {
  AddRef();
  return Face();
}

// Each base has its own vtable, so the cast must match iid_: a caller holding an IClassFactory
// pointer to the IDispatch base would reach GetTypeInfoCount where it meant CreateInstance. Any
// interface not named here, IUnknown included, gets the IDispatch base.
IUnknown* Proxy::Face() {
  if (face_) return face_->Unknown();
  if (iid_ == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  if (iid_ == IID_IConnectionPoint) return static_cast<IConnectionPoint*>(this);
  if (iid_ == IID_IClassFactory) return static_cast<IClassFactory*>(this);
  return static_cast<IDispatch*>(this);
}

// Takes a reference only while the count is above zero. A failed exchange reloads n, so the loop
// sees a count that has meanwhile dropped to 0 and gives up instead of reviving a dying proxy.
bool Proxy::TryAddRefLocked() {
  ULONG n = refs_.load();
  while (n != 0)
    if (refs_.compare_exchange_weak(n, n + 1)) return true;
  return false;
}

ULONG Proxy::AddRef() { return ++refs_; }

// The way down belongs to the connection, because it has to be decided under the same lock that
// TryAddRefLocked relies on.
ULONG Proxy::Release() { return connection_->ReleaseProxy(this); }

HRESULT Proxy::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IRemoteProxy::kIid) {
    AddRef();
    *ppv = static_cast<IRemoteProxy*>(this);
    return S_OK;
  }
  if (riid == iid_) {
    *ppv = Interface();
    return S_OK;
  }
  // Only what a proxy can stand for is asked of the peer, and the null
  // interface: no object has it, so the question is a liveness probe that a
  // live peer answers E_NOINTERFACE and a dead one cannot answer at all
  // (RPC_E_DISCONNECTED); answered here, a dead peer would look alive.
  if (riid != IID_NULL && riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_IConnectionPointContainer &&
      riid != IID_IConnectionPoint && riid != IID_IClassFactory && !FindProxyClass(riid))
    return E_NOINTERFACE;
  return RemoteQueryInterface(riid, ppv);
}

void Proxy::Begin(MessageWriter& w, Method method) const {
  w.U64(id_);
  w.U16(static_cast<std::uint16_t>(method));
}

// The reader emplaced in *in only views the bytes of *reply, so *reply must outlive it and stay
// unchanged; callers declare the vector first for that reason. When the call itself fails, *in
// stays empty and must not be touched.
HRESULT Proxy::Round(MessageWriter& w, std::vector<std::uint8_t>* reply, std::optional<MessageReader>* in) {
  const HRESULT sent = connection_->Call(w, reply);
  if (FAILED(sent)) {
    // Without this, error information left by an earlier call could be taken for the cause of this
    // failure.
    SetErrorInfo(0, nullptr);
    return sent;
  }
  in->emplace(*reply);
  std::int32_t hr = 0;
  if (!(*in)->I32(&hr) || !connection_->ReadErrorInfo(**in)) return RPC_X_BAD_STUB_DATA;
  return hr;
}

HRESULT Proxy::InterfaceRound(Method method, const IID& named, const IID& wanted, IUnknown** itf) {
  MessageWriter w;
  Begin(w, method);
  w.Guid(named);
  std::vector<std::uint8_t> reply;
  std::optional<MessageReader> in;
  const HRESULT hr = Round(w, &reply, &in);
  if (FAILED(hr)) return hr;
  // A success that brings a null interface counts as a malformed reply, so callers may use *itf
  // unchecked after a success.
  if (!connection_->Interfaces().ReadInterface(*in, wanted, itf) || !*itf) return RPC_X_BAD_STUB_DATA;
  return hr;
}

HRESULT Proxy::RemoteQueryInterface(const IID& riid, void** ppv) {
  IUnknown* itf = nullptr;
  const HRESULT hr = InterfaceRound(Method::kQueryInterface, riid, riid, &itf);
  // Only the two transport failures pass through, which lets a liveness probe tell a lost peer
  // from a refusal. Other failures become E_NOINTERFACE.
  if (FAILED(hr)) return hr == RPC_X_BAD_STUB_DATA || hr == RPC_E_DISCONNECTED ? hr : E_NOINTERFACE;
  *ppv = itf;
  return S_OK;
}

HRESULT Proxy::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;  // type information stays on the object's side
  return S_OK;
}

HRESULT Proxy::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  // GetTypeInfoCount reports 0, so no index can be valid.
  return DISP_E_BADINDEX;
}

HRESULT Proxy::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (cNames && (!rgszNames || !rgDispId)) return E_POINTER;
  if (cNames > kMaxNames) return E_INVALIDARG;
  MessageWriter w;
  Begin(w, Method::kGetIDsOfNames);
  w.U32(cNames);
  for (UINT i = 0; i < cNames; ++i) {
    if (!rgszNames[i]) return E_POINTER;
    w.Text(rgszNames[i], std::char_traits<char16_t>::length(rgszNames[i]));
  }
  std::vector<std::uint8_t> reply;
  std::optional<MessageReader> in;
  const HRESULT hr = Round(w, &reply, &in);
  if (hr == RPC_E_DISCONNECTED || hr == RPC_X_BAD_STUB_DATA) return hr;
  std::uint32_t count = 0;
  if (!in->U32(&count)) return RPC_X_BAD_STUB_DATA;
  // Without ids the result code is the whole answer. Otherwise the ids are stored even when hr is
  // a failure, since a lookup that misses one name can still report the others.
  if (count == 0) return hr;
  if (count != cNames) return RPC_X_BAD_STUB_DATA;
  for (UINT i = 0; i < cNames; ++i) {
    std::int32_t id = 0;
    if (!in->I32(&id)) return RPC_X_BAD_STUB_DATA;
    rgDispId[i] = id;
  }
  return hr;
}

HRESULT Proxy::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  DISPPARAMS& params = pDispParams ? *pDispParams : none;
  // Named arguments are the first cNamedArgs entries of rgvarg, so there can be no more of them
  // than arguments.
  if (params.cArgs > kMaxArgs || params.cNamedArgs > params.cArgs) return E_INVALIDARG;
  if ((params.cArgs && !params.rgvarg) || (params.cNamedArgs && !params.rgdispidNamedArgs)) return E_POINTER;
  MessageWriter w;
  Begin(w, Method::kInvoke);
  w.I32(dispIdMember);
  w.U32(lcid);
  w.U16(wFlags);
  w.U32(params.cArgs);
  w.U32(params.cNamedArgs);
  for (UINT i = 0; i < params.cNamedArgs; ++i) w.I32(params.rgdispidNamedArgs[i]);
  for (UINT i = 0; i < params.cArgs; ++i) {
    const VARIANT& arg = params.rgvarg[i];
    std::uint8_t mode = 0;  // by value
    // A VT_BYREF | VT_I4 argument gets mode 1 and a VT_BYREF | VT_VARIANT one gets mode 2. Both
    // are answered with a new value in the reply.
    if (arg.vt & VT_BYREF) mode = (arg.vt & ~VT_BYREF) == VT_VARIANT ? 2 : 1;
    w.U8(mode);
    if (FAILED(WriteValue(w, arg, connection_->Interfaces()))) {
      // Arguments before this one may already have exported objects. The message will not be sent,
      // so those references are given back here.
      connection_->Forget(w.exported);
      if (puArgErr) *puArgErr = i;
      return DISP_E_BADVARTYPE;
    }
  }
  // The reply holds a result value only if this byte is 1; the read below tests the same
  // pVarResult to stay in step.
  w.U8(pVarResult ? 1 : 0);
  std::vector<std::uint8_t> reply;
  std::optional<MessageReader> in;
  const HRESULT hr = Round(w, &reply, &in);
  if (hr == RPC_E_DISCONNECTED || hr == RPC_X_BAD_STUB_DATA) return hr;

  std::uint32_t arg_error = 0;
  if (!in->U32(&arg_error)) return RPC_X_BAD_STUB_DATA;
  // The index is in the reply whatever the result, so it is read above in any case but passed on
  // only for the two codes that give it a meaning.
  if (puArgErr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND)) *puArgErr = arg_error;
  // The result is held here until the whole reply has been read, so a malformed reply leaves
  // *pVarResult as it was.
  VARIANT result;
  VariantInit(&result);
  if (pVarResult && !ReadValue(*in, &result, connection_->Interfaces())) return RPC_X_BAD_STUB_DATA;
  // New values follow in rgvarg order for by-reference arguments only: with by-value,
  // by-reference, by-value, the reply holds one value, for index 1.
  for (UINT i = 0; i < params.cArgs; ++i) {
    const VARIANT& arg = params.rgvarg[i];
    if (!(arg.vt & VT_BYREF)) continue;
    VARIANT fresh;
    if (!ReadValue(*in, &fresh, connection_->Interfaces()) || !StoreByRef(arg, fresh)) {
      VariantClear(&fresh);
      VariantClear(&result);
      return RPC_X_BAD_STUB_DATA;
    }
  }
  // The exception fields are present only with this code and come last. A read failure sticks, so
  // the single ok() check below covers the texts and both numbers.
  if (hr == DISP_E_EXCEPTION) {
    EXCEPINFO info{};
    std::uint16_t code = 0;
    std::int32_t scode = 0;
    if (!in->U16(&code)) return VariantClear(&result), RPC_X_BAD_STUB_DATA;
    info.wCode = code;
    BSTR* texts[] = {&info.bstrSource, &info.bstrDescription, &info.bstrHelpFile};
    for (BSTR* t : texts) {
      std::u16string text;
      bool is_null = false;
      if (in->Text(&text, &is_null) && !is_null) *t = AllocBstr(text);
    }
    in->U32(&info.dwHelpContext);
    in->I32(&scode);
    info.scode = scode;
    if (!in->ok()) {
      for (BSTR* t : texts) SysFreeString(*t);
      VariantClear(&result);
      return RPC_X_BAD_STUB_DATA;
    }
    // The three strings pass to the caller with the structure; with no structure to take them they
    // are freed here.
    if (pExcepInfo) {
      *pExcepInfo = info;
    } else {
      for (BSTR* t : texts) SysFreeString(*t);
    }
  }
  if (pVarResult) {
    // The old value is released first, so the caller must pass an initialised VARIANT. This also
    // happens when hr is a failure reported by the peer.
    VariantClear(pVarResult);
    *pVarResult = result;
  }
  return hr;
}

HRESULT Proxy::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  return E_NOTIMPL;  // points are found by interface; nothing here enumerates them
}

HRESULT Proxy::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  IUnknown* itf = nullptr;
  // riid names the events wanted, but what comes back is a connection point. Asking for it as
  // IID_IConnectionPoint is what makes the static_cast below valid.
  const HRESULT hr = InterfaceRound(Method::kFindConnectionPoint, riid, IID_IConnectionPoint, &itf);
  if (FAILED(hr)) return hr;
  *ppCP = static_cast<IConnectionPoint*>(itf);
  return S_OK;
}

HRESULT Proxy::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  MessageWriter w;
  Begin(w, Method::kGetConnectionInterface);
  std::vector<std::uint8_t> reply;
  std::optional<MessageReader> in;
  const HRESULT hr = Round(w, &reply, &in);
  if (FAILED(hr)) return hr;
  return in->Guid(pIID) ? hr : RPC_X_BAD_STUB_DATA;
}

HRESULT Proxy::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  *ppCPC = nullptr;
  return E_NOTIMPL;  // the container is the object the client found the point on
}

HRESULT Proxy::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pUnkSink || !pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  MessageWriter w;
  Begin(w, Method::kAdvise);
  connection_->Interfaces().WriteInterface(w, pUnkSink, IID_IUnknown);
  std::vector<std::uint8_t> reply;
  std::optional<MessageReader> in;
  const HRESULT hr = Round(w, &reply, &in);
  if (FAILED(hr)) return hr;
  std::uint32_t cookie = 0;
  if (!in->U32(&cookie)) return RPC_X_BAD_STUB_DATA;
  *pdwCookie = cookie;
  return hr;
}

HRESULT Proxy::Unadvise(DWORD dwCookie) {
  MessageWriter w;
  Begin(w, Method::kUnadvise);
  w.U32(dwCookie);
  std::vector<std::uint8_t> reply;
  std::optional<MessageReader> in;
  return Round(w, &reply, &in);
}

HRESULT Proxy::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT Proxy::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  // An outer object cannot hold an inner one in another process.
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  IUnknown* itf = nullptr;
  const HRESULT hr = InterfaceRound(Method::kCreateInstance, riid, riid, &itf);
  if (FAILED(hr)) return hr;
  *ppvObject = itf;
  return hr;
}

HRESULT Proxy::LockServer(BOOL fLock) {
  MessageWriter w;
  Begin(w, Method::kLockServer);
  // Any non-zero BOOL is sent as 1, so -1 and 1 mean the same to the peer.
  w.U32(fLock ? 1 : 0);
  std::vector<std::uint8_t> reply;
  std::optional<MessageReader> in;
  return Round(w, &reply, &in);
}

}  // namespace qv::remoting
