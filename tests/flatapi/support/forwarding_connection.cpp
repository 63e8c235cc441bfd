/*
 * Stands between a caller and a real connection, so that a test can choose the version reported
 * and see which members were used. ForwardingClass::CreateInstance gets a real connection from the
 * client library and wraps it; the wrapper answers ProductInfo itself and passes other members on.
 * Invoke sees only ids, so the names are learnt in GetIDsOfNames and looked up when a call is
 * noted. The notes of all wrappers go into one process-wide list, which grows until
 * ClearForwardedMembers.
 */
#include "tests/flatapi/support/forwarding_connection.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "client/idl/connection.h"
#include "platform/automation/bstr.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "client/core/text/cbstr.h"
#include "tests/client/support/scripted_object.h"

namespace qv::testing {
namespace {

// Far from the ids the object model hands out.
constexpr DISPID kProductInfoId = 0x7F00F00D;

IDispatch* NewProductInfo(const NamedVersion& version) {
  auto* info = new ScriptedObject();
  // The version is captured by copy, so this object doesn't depend on the connection that made it.
  // For 7.2 the first argument receives 7 and the second 2; without a version the call fails with
  // E_FAIL.
  info->members[u"NBVersion"] = [version](const std::vector<VARIANT>& args, VARIANT*) -> HRESULT {
    if (!version) return E_FAIL;
    const LONG numbers[2] = {static_cast<LONG>(version->first), static_cast<LONG>(version->second)};
    for (std::size_t i = 0; i < 2 && i < args.size(); ++i) {
      if (args[i].vt != (VT_I4 | VT_BYREF)) return DISP_E_TYPEMISMATCH;
      *args[i].plVal = numbers[i];
    }
    return args.size() >= 2 ? S_OK : DISP_E_BADPARAMCOUNT;
  };
  // The reference taken here belongs to the caller; in Invoke it passes to the result variant.
  info->AddRef();
  return info;
}

struct MemberRecord {
  std::mutex mutex;
  std::vector<std::string> members;
};
MemberRecord& Record() {
  static MemberRecord record;
  return record;
}

class ForwardingConnection final : public CountedObject<IDispatch> {
 public:
  ForwardingConnection(IDispatch* real, NamedVersion version) : real_(real), version_(std::move(version)) {}

  HRESULT GetTypeInfoCount(UINT* count) override { return real_->GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return real_->GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    // Answered before the real object is asked, in any letter case, but only when it is the sole
    // name; a lookup that also names arguments goes to the real connection.
    if (count == 1 && qv::text::EqualsNoCase(std::u16string_view(names[0]), std::u16string_view(u"ProductInfo"))) {
      ids[0] = kProductInfoId;
      return S_OK;
    }
    const HRESULT hr = real_->GetIDsOfNames(riid, names, count, lcid, ids);
    if (SUCCEEDED(hr) && count >= 1) {
      std::lock_guard lock(mutex_);
      // Keeps the caller's spelling; a later lookup of the same id replaces it.
      names_[ids[0]] = qv::text::Utf16ToUtf8(std::u16string_view(names[0]));
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override {
    if (id != kProductInfoId) {
      // Noted before the call is passed on, so a call that fails is in the record too.
      Note(id, flags, params);
      return real_->Invoke(id, riid, lcid, flags, params, result, exception, arg_error);
    }
    if (!result) return E_POINTER;
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = NewProductInfo(version_);
    return S_OK;
  }

 private:
  void Note(DISPID id, WORD flags, const DISPPARAMS* params) {
    std::string entry;
    {
      std::lock_guard lock(mutex_);
      const auto found = names_.find(id);
      // An id that was not looked up through this wrapper has no name here and leaves no entry.
      if (found == names_.end()) return;
      entry = found->second;
    }
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) entry += "=";
    // Arguments travel last first.
    const UINT named = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? 1 : 0;
    // A property put carries its new value as one extra argument, which is not recorded: a plain
    // put of Name gives "Name=". With a string index A there are two arguments, and rgvarg[1]
    // gives "Name=(A)".
    if (params && params->cArgs > named) {
      const VARIANT& first = params->rgvarg[params->cArgs - 1];
      if (first.vt == VT_BSTR) entry += "(" + qv::text::Utf16ToUtf8(qv::BstrView(first.bstrVal)) + ")";
    }
    std::lock_guard lock(Record().mutex);
    Record().members.push_back(std::move(entry));
  }

  CComPtr<IDispatch> real_;
  NamedVersion version_;
  std::mutex mutex_;
  std::map<DISPID, std::string> names_;
};

}  // namespace

std::vector<std::string> ForwardedMembers() {
  std::lock_guard lock(Record().mutex);
  return Record().members;
}

void ClearForwardedMembers() {
  std::lock_guard lock(Record().mutex);
  Record().members.clear();
}

IDispatch* NewForwardingConnection(IDispatch* real, NamedVersion version) {
  auto* made = new ForwardingConnection(real, std::move(version));
  made->AddRef();
  return made;
}

CComPtr<IDispatch> NewRealConnection(const char* zeph_client_path) {
  CComPtr<IDispatch> connection;
  void* library = dlopen(zeph_client_path, RTLD_NOW | RTLD_LOCAL);
  // Each failure here, from loading to creation, ends in an empty pointer, which CreateInstance
  // turns into CO_E_SERVER_EXEC_FAILURE.
  if (!library) return connection;
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(library, "DllGetClassObject"));
  CComPtr<IClassFactory> factory;
  if (get && SUCCEEDED(get(CLSID_QvConnection, IClassFactory::kIid, reinterpret_cast<void**>(&factory))))
    factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&connection));
  // The library stays loaded: its objects live on.
  return connection;
}

HRESULT ForwardingClass::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IClassFactory::kIid) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  return S_OK;
}

HRESULT ForwardingClass::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  CComPtr<IDispatch> real = NewRealConnection(path_);
  if (!real) return CO_E_SERVER_EXEC_FAILURE;
  IDispatch* forwarder = NewForwardingConnection(real.get(), version_);
  const HRESULT hr = forwarder->QueryInterface(riid, ppv);
  // Drops the reference from creation. After a successful query the caller's own keeps the wrapper
  // alive; after a failed one the wrapper goes, and its hold on the real connection with it.
  forwarder->Release();
  return hr;
}

NamedVersion ParseNamedVersion(const char* text) {
  long major = 0;
  long minor = 0;
  char rest = 0;
  // The trailing %c catches leftovers: "7.2" fills two fields and is accepted, "7.2x" fills three
  // and "7" only one, so both give no version, as null does.
  if (text && std::sscanf(text, "%ld.%ld%c", &major, &minor, &rest) == 2) return std::make_pair(major, minor);
  return std::nullopt;
}

}  // namespace qv::testing
