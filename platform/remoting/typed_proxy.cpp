/*
 * Keeps the registry of proxy classes and turns calls on a typed vtable into IDispatch::Invoke
 * calls on the owning Proxy. Registrations add and remove classes under one mutex, and
 * FindProxyClass looks an interface up there. CallMember packs raw arguments into VARIANTs by the
 * member's descriptor, invokes, then unpacks the return value and narrows returned interface
 * pointers to the declared types. An exception from Invoke becomes the thread's error information
 * and a plain HRESULT.
 */
#include "platform/remoting/typed_proxy.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "platform/remoting/value_codec.h"
#include "platform/locks/ranked.h"

namespace qv::remoting {
namespace {

struct Registry {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeaf, "typed proxy"};
  // Every module's registration of an interface, the first in use; when
  // its module goes, the next takes its place.
  std::map<IID, std::vector<const ProxyClass*>> classes;
};

// In static storage and never destroyed, as statics of other sources use it
// while they go; each registration takes its entry out as it goes, so a
// module that can be unloaded leaves nothing behind.
Registry& Classes() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  // A function-local static is built on first use, so a registration made during static
  // initialisation finds the registry ready whatever the order of the sources.
  static Registry* const registry = new (storage) Registry;
  return *registry;
}

WORD FlagsOf(INVOKEKIND kind) {
  switch (kind) {
    case INVOKE_PROPERTYGET: return DISPATCH_PROPERTYGET;
    case INVOKE_PROPERTYPUT: return DISPATCH_PROPERTYPUT;
    case INVOKE_PROPERTYPUTREF: return DISPATCH_PROPERTYPUTREF;
    default: return DISPATCH_METHOD;
  }
}

// An interface pointer that crossed as IDispatch or IUnknown, turned into
// the specific interface the parameter names.
HRESULT Narrow(IUnknown** slot, const IID* iid) {
  if (!*slot || !iid) return S_OK;
  IUnknown* wide = *slot;
  *slot = nullptr;
  const HRESULT hr = wide->QueryInterface(*iid, reinterpret_cast<void**>(slot));
  wide->Release();
  return hr;
}

// The failure an EXCEPINFO reports, put on the thread as error information.
HRESULT FromException(EXCEPINFO& info) {
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create))) {
    create->SetSource(info.bstrSource);
    create->SetDescription(info.bstrDescription);
    create->SetHelpFile(info.bstrHelpFile);
    create->SetHelpContext(info.dwHelpContext);
    IErrorInfo* error = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error)))) {
      SetErrorInfo(0, error);
      error->Release();
    }
    create->Release();
  }
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  if (info.scode) return info.scode;
  // Without an scode the 16-bit code is mapped into the FACILITY_ITF range: wCode 5 gives
  // 0x80040205. With neither, E_FAIL still marks the call as failed.
  return info.wCode ? static_cast<HRESULT>(0x80040200u + info.wCode) : E_FAIL;
}

}  // namespace

// Only the address is kept, so cls must outlive the registration.
ProxyRegistration::ProxyRegistration(const ProxyClass& cls) : cls_(&cls) {
  Registry& r = Classes();
  std::lock_guard lock(r.mutex);
  r.classes[*cls.iid].push_back(&cls);
}

ProxyRegistration::~ProxyRegistration() {
  Registry& r = Classes();
  std::lock_guard lock(r.mutex);
  const auto it = r.classes.find(*cls_->iid);
  if (it == r.classes.end()) return;
  std::erase(it->second, cls_);
  // An empty list must not stay behind, because FindProxyClass takes front() of whatever list it
  // finds.
  if (it->second.empty()) r.classes.erase(it);
}

const ProxyClass* FindProxyClass(const IID& iid) {
  Registry& r = Classes();
  std::lock_guard lock(r.mutex);
  const auto it = r.classes.find(iid);
  return it == r.classes.end() ? nullptr : it->second.front();
}

HRESULT ProxyFace::FaceQueryInterface(const qv::com::InterfaceDesc& desc, IUnknown* self, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const qv::com::InterfaceDesc* d = &desc; d; d = d->base) {
    // A derived interface's vtable begins with that of its base, so this face can serve each
    // interface on its base chain. The reference is counted on the owner.
    if (*d->iid == riid) {
      owner_->AddRef();
      *ppv = self;
      return S_OK;
    }
  }
  return owner_->QueryInterface(riid, ppv);
}

HRESULT ProxyFace::CallCustomMember(const qv::com::InterfaceDesc& face, std::uint32_t index,
                                    std::span<void* const> args) {
  return owner_->CallCustom(face, index, args);
}

// args[k] points to the variable holding argument k, in declaration order. For f(a, b, [retval] r)
// rgvarg becomes {b, a}, and r is filled from Invoke's result. The VARIANTs in rgvarg only borrow
// their contents, so they are never cleared here.
HRESULT ProxyFace::CallMember(const qv::com::MemberDesc& member, std::span<void* const> args) {
  if (args.size() != member.param_count) return E_INVALIDARG;
  std::vector<VARIANT> rgvarg;
  rgvarg.reserve(args.size());
  const qv::com::ParamDesc* retval = nullptr;
  void* retval_storage = nullptr;
  // rgvarg takes the arguments last first.
  for (std::size_t k = args.size(); k-- > 0;) {
    const qv::com::ParamDesc& p = member.params[k];
    void* const at = args[k];
    if (p.vt & VT_BYREF) {
      // The argument is itself a pointer, so one more step leads to the caller's variable.
      void* storage = *static_cast<void* const*>(at);
      if (!storage) return E_POINTER;
      const VARTYPE base = p.vt & ~VT_BYREF;
      if (!(p.flags & PARAMFLAG_FIN)) {
        // An [out] starts empty: the caller's variable may hold anything.
        if (base == VT_VARIANT) {
          VariantInit(static_cast<VARIANT*>(storage));
        } else {
          std::memset(storage, 0, PayloadSize(base));
        }
      }
      if (p.flags & PARAMFLAG_FRETVAL) {
        retval = &p;
        retval_storage = storage;
        continue;
      }
      VARIANT v;
      VariantInit(&v);
      v.vt = p.vt;
      v.byref = storage;
      rgvarg.push_back(v);
    } else if (p.vt == VT_VARIANT) {
      rgvarg.push_back(*static_cast<const VARIANT*>(at));  // shallow: the caller keeps it
    } else {
      VARIANT v;
      VariantInit(&v);
      v.vt = p.vt;
      std::memcpy(&v.llVal, at, PayloadSize(p.vt));
      rgvarg.push_back(v);
    }
  }
  const WORD flags = FlagsOf(member.kind);
  DISPID put_id = DISPID_PROPERTYPUT;
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  // A property put names its new value DISPID_PROPERTYPUT. That value is the last parameter and so
  // rgvarg[0]: for an index i and value v, rgvarg is {v, i} with cArgs 2 and cNamedArgs 1.
  DISPPARAMS params{rgvarg.data(), put ? &put_id : nullptr, static_cast<UINT>(rgvarg.size()), put ? 1u : 0u};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  UINT arg_error = 0;
  HRESULT hr = owner_->Invoke(member.id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, retval ? &result : nullptr,
                              &info, &arg_error);
  if (hr == DISP_E_EXCEPTION) return VariantClear(&result), FromException(info);
  if (FAILED(hr)) return VariantClear(&result), hr;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const qv::com::ParamDesc& p = member.params[k];
    const VARTYPE base = p.vt & ~VT_BYREF;
    if ((p.vt & VT_BYREF) && !(p.flags & PARAMFLAG_FRETVAL) && (base == VT_DISPATCH || base == VT_UNKNOWN)) {
      const HRESULT narrowed = Narrow(*static_cast<IUnknown** const*>(args[k]), p.iid);
      // The loop goes on after a failure so that later pointers are still narrowed; the caller
      // would otherwise call through the wrong vtable. With several failures the last is returned.
      if (FAILED(narrowed)) hr = narrowed;
    }
  }
  if (retval) {
    const VARTYPE base = retval->vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
      *static_cast<VARIANT*>(retval_storage) = result;
    } else {
      // The peer may answer in another type, such as VT_I4 where a BSTR is declared. Copying that
      // payload unconverted would give the caller a number as a pointer.
      if (result.vt != base && FAILED(VariantChangeType(&result, &result, 0, base))) {
        VariantClear(&result);
        return DISP_E_TYPEMISMATCH;
      }
      // The string or interface reference moves to the caller with these bytes, so result must not
      // be cleared after this.
      std::memcpy(retval_storage, &result.llVal, PayloadSize(base));
      if (base == VT_DISPATCH || base == VT_UNKNOWN) {
        const HRESULT narrowed = Narrow(static_cast<IUnknown**>(retval_storage), retval->iid);
        if (FAILED(narrowed)) hr = narrowed;
      }
    }
  }
  return hr;
}

}  // namespace qv::remoting
