/*
 * Finds class objects and creates objects through them: CoCreateInstanceEx calls CoCreateInstance,
 * which gets a factory from CoGetClassObject, where the sources are searched. Registered classes,
 * loaded libraries, the installed out-of-process activation and the count of calls inside it sit
 * in one shared state behind a single mutex. That mutex is let go before a library is loaded or
 * QueryInterface, Publish, Withdraw or Release runs on a registered object, because such code may
 * call back into these functions. OutOfProcessUse covers the gap: entered under the mutex, it
 * keeps UninstallOutOfProcessActivation waiting until the call is over.
 */
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <utility>

#include "platform/com/global_interface_table.h"
#include "platform/com_state/process_state.h"
#include "platform/com/registry_text.h"
#include "platform/text/utf.h"

namespace qv::com {
namespace {

using detail::Activation;

bool Initialized() { return detail::InitCount() > 0; }

// The installed out-of-process activation, counted as in use while this
// lives: an uninstall waits for it, so the object cannot go under a call.
class OutOfProcessUse {
 public:
  OutOfProcessUse() = default;
  OutOfProcessUse(const OutOfProcessUse&) = delete;
  OutOfProcessUse& operator=(const OutOfProcessUse&) = delete;
  // Leave takes the state's mutex, so an object that has entered must be destroyed with that mutex
  // free; callers declare it outside the locked block.
  ~OutOfProcessUse() { Leave(); }

  // Under the state's lock: takes the installed one, if any.
  void EnterLocked(detail::ActivationState& state) {
    activation_ = state.out_of_process;
    if (activation_) ++state.out_of_process_calls;
  }
  OutOfProcessActivation* get() const { return activation_; }
  explicit operator bool() const { return activation_ != nullptr; }

 private:
  void Leave() {
    if (!activation_) return;
    activation_ = nullptr;
    auto& state = Activation();
    std::lock_guard lock(state.mutex);
    if (--state.out_of_process_calls == 0) state.out_of_process_idle.notify_all();
  }

  OutOfProcessActivation* activation_ = nullptr;
};

// Classes of the runtime itself, served without any registration.
struct BuiltinClass {
  const CLSID* clsid;
  HRESULT (*create)(IUnknown* outer, REFIID riid, void** ppv);
};
// Searched before the registered classes whenever an in-process context is asked for, so
// CoRegisterClassObject cannot replace a class listed here for such requests.
constexpr BuiltinClass kBuiltins[] = {
    {&CLSID_StdGlobalInterfaceTable, &CreateGlobalInterfaceTable},
};

// A class object for a built-in class.
class BuiltinFactory final : public IClassFactory {
 public:
  explicit BuiltinFactory(const BuiltinClass& c) : class_(c) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // Kept in a local because refs_ is gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override { return class_.create(outer, riid, ppv); }
  HRESULT LockServer(BOOL) override { return S_OK; }  // the runtime is never unloaded

 private:
  const BuiltinClass& class_;
  // Starts at zero, so the creator must call AddRef before anything that may call Release.
  std::atomic<ULONG> refs_{0};
};

std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + qv::GuidToU16String(clsid); }

// Loads the server library (once per path) and returns its entry point.
HRESULT LoadServer(const std::u16string& path, DllGetClassObjectFn* entry) {
  const std::string native = text::Utf16ToUtf8(path);
  auto& state = Activation();
  void* handle = nullptr;
  {
    std::lock_guard lock(state.mutex);
    if (auto it = state.libraries.find(native); it != state.libraries.end()) handle = it->second;
  }
  if (!handle) {
    // Loaded outside the lock: the library's start-up code may itself
    // activate classes.
    handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_DLLNOTFOUND;
    // Two threads may both get here for the same path; dlopen then gives both the same handle, and
    // emplace keeps the entry that came first.
    std::lock_guard lock(state.mutex);
    state.libraries.emplace(native, handle);
  }
  *entry = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  return *entry ? S_OK : CO_E_ERRORINDLL;
}

}  // namespace
}  // namespace qv::com

using namespace qv::com;

HRESULT CoInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void* pvReserved, DWORD) {
  if (pvReserved) return E_INVALIDARG;
  // The old count decides: 0 gives S_OK, 1 or more gives S_FALSE. S_FALSE is a success too and has
  // to be balanced by CoUninitialize.
  return detail::InitCount()++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (detail::InitCount() > 0) --detail::InitCount();
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!Initialized()) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_ALL)) return E_INVALIDARG;

  if (dwClsContext & CLSCTX_INPROC) {
    for (const BuiltinClass& builtin : kBuiltins) {
      if (*builtin.clsid == rclsid) {
        auto* factory = new (std::nothrow) BuiltinFactory(builtin);
        if (!factory) return E_OUTOFMEMORY;
        // Holds the factory across QueryInterface: if riid is refused, the Release below brings
        // the count to zero and deletes it; otherwise the caller's reference remains.
        factory->AddRef();
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
      }
    }
  }

  IUnknown* registered = nullptr;
  {
    auto& state = Activation();
    std::lock_guard lock(state.mutex);
    for (const detail::RegisteredClass& c : state.classes) {
      // One shared context bit is enough, and the earliest matching registration wins: a class
      // registered for 0x4 answers a request for 0x1 | 0x4 but not one for 0x1.
      if (c.clsid == rclsid && (c.context & dwClsContext)) {
        registered = c.object;
        // Taken under the lock, so that a revoke on another thread cannot drop the last reference
        // before QueryInterface runs.
        registered->AddRef();
        break;
      }
    }
  }
  if (registered) {
    const HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }

  const std::u16string key = ClassKey(rclsid);
  if (dwClsContext & CLSCTX_INPROC_SERVER) {
    // Once a library path is found its result is final: a failed load or a refusal by the server
    // is returned without trying a local server. A missing or empty path falls through to the
    // checks below.
    if (const auto path = detail::ReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32"); path && !path->empty()) {
      DllGetClassObjectFn entry = nullptr;
      const HRESULT hr = LoadServer(*path, &entry);
      if (FAILED(hr)) return hr;
      return entry(rclsid, riid, ppv);
    }
  }
  // A class nobody registered is unknown, whatever the context, unless a
  // running local server offers it (a program started for one client
  // offers a class made up for that start): the out-of-process activation
  // is asked, and it only looks for the offer.
  const bool out_of_process = dwClsContext & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER);
  if (!out_of_process) return REGDB_E_CLASSNOTREG;
  if (!detail::KeyExists(HKEY_CLASSES_ROOT, key)) {
    if (!(dwClsContext & CLSCTX_LOCAL_SERVER)) return REGDB_E_CLASSNOTREG;
    OutOfProcessUse local;
    {
      auto& state = Activation();
      std::lock_guard lock(state.mutex);
      local.EnterLocked(state);
    }
    return local ? local.get()->GetClassObject(rclsid, riid, ppv) : REGDB_E_CLASSNOTREG;
  }
  if (dwClsContext & CLSCTX_LOCAL_SERVER) {
    OutOfProcessUse local;
    {
      auto& state = Activation();
      std::lock_guard lock(state.mutex);
      local.EnterLocked(state);
    }
    if (local) return local.get()->GetClassObject(rclsid, riid, ppv);
  }
  // No local server can be run in this process, and no other machine is
  // reachable.
  return CO_E_SERVER_EXEC_FAILURE;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  factory->Release();
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                           DWORD dwCount, MULTI_QI* pResults) {
  if (dwCount == 0 || !pResults) return E_INVALIDARG;
  for (DWORD i = 0; i < dwCount; ++i) {
    if (!pResults[i].pIID) return E_INVALIDARG;
    pResults[i].pItf = nullptr;
    pResults[i].hr = E_NOINTERFACE;
  }
  auto fail_all = [&](HRESULT hr) {
    for (DWORD i = 0; i < dwCount; ++i) pResults[i].hr = hr;
    return hr;
  };
  // A request that also allows an in-process context ignores the machine name: 0x1 | 0x10 goes on,
  // while 0x10 alone fails here.
  if (pServerInfo && pServerInfo->pwszName && pServerInfo->pwszName[0] && (dwClsCtx & CLSCTX_REMOTE_SERVER) &&
      !(dwClsCtx & CLSCTX_INPROC)) {
    return fail_all(CO_E_SERVER_EXEC_FAILURE);  // no other machine is reachable
  }
  IUnknown* object = nullptr;
  const HRESULT hr = CoCreateInstance(rclsid, pUnkOuter, dwClsCtx, *pResults[0].pIID, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return fail_all(hr);
  DWORD found = 0;
  // The first interface is asked for again as well, so that each pItf carries its own reference
  // and the one from the creation can be released afterwards.
  for (DWORD i = 0; i < dwCount; ++i) {
    pResults[i].hr = object->QueryInterface(*pResults[i].pIID, reinterpret_cast<void**>(&pResults[i].pItf));
    if (SUCCEEDED(pResults[i].hr)) ++found;
  }
  object->Release();
  if (found == dwCount) return S_OK;
  return found ? CO_S_NOTALLCOMPONENTS : E_NOINTERFACE;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, DWORD* lpdwRegister) {
  if (!lpdwRegister) return E_INVALIDARG;
  *lpdwRegister = 0;
  if (!pUnk) return E_INVALIDARG;
  auto& state = Activation();
  // The reference held by the class list; CoRevokeClassObject gives it back.
  pUnk->AddRef();
  DWORD cookie = 0;
  OutOfProcessUse publisher;
  {
    std::lock_guard lock(state.mutex);
    cookie = state.next_cookie++;
    // Zero is skipped when the counter reaches it, because a zero in *lpdwRegister stands for no
    // registration.
    if (cookie == 0) cookie = state.next_cookie++;
    state.classes.push_back({rclsid, pUnk, dwClsContext, cookie});
    if (dwClsContext & CLSCTX_LOCAL_SERVER) publisher.EnterLocked(state);
  }
  if (publisher) {
    // The class is already listed, so activations in this process may find it before Publish
    // returns. When Publish fails, the revoke removes the entry and its reference, and
    // *lpdwRegister stays 0.
    if (const HRESULT hr = publisher.get()->Publish(rclsid, pUnk, flags, cookie); FAILED(hr)) {
      CoRevokeClassObject(cookie);
      return hr;
    }
  }
  *lpdwRegister = cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* object = nullptr;
  OutOfProcessUse publisher;
  {
    auto& state = Activation();
    std::lock_guard lock(state.mutex);
    auto it = std::find_if(state.classes.begin(), state.classes.end(),
                           [&](const detail::RegisteredClass& c) { return c.cookie == dwRegister; });
    if (it == state.classes.end()) return E_INVALIDARG;
    object = it->object;
    if (it->context & CLSCTX_LOCAL_SERVER) publisher.EnterLocked(state);
    // With the entry gone the list's reference belongs to this call, and a second revoke of the
    // same cookie finds nothing.
    state.classes.erase(it);
  }
  // Other processes stop reaching the object before its reference goes.
  if (publisher) publisher.get()->Withdraw(dwRegister);
  object->Release();
  return S_OK;
}

namespace qv::com {

// Swaps without waiting for calls still running through the previous activation, unlike
// UninstallOutOfProcessActivation.
OutOfProcessActivation* SetOutOfProcessActivation(OutOfProcessActivation* activation) {
  auto& state = Activation();
  std::lock_guard lock(state.mutex);
  return std::exchange(state.out_of_process, activation);
}

bool InstallOutOfProcessActivationIfNone(OutOfProcessActivation* activation) {
  auto& state = Activation();
  std::lock_guard lock(state.mutex);
  if (state.out_of_process) return false;
  state.out_of_process = activation;
  return true;
}

bool UninstallOutOfProcessActivation(OutOfProcessActivation* activation) {
  auto& state = Activation();
  // A unique_lock, because the wait below has to free the mutex: OutOfProcessUse needs it to lower
  // the count.
  std::unique_lock lock(state.mutex);
  // Null is tested on its own, since it would equal an empty slot and report a removal.
  if (!activation || state.out_of_process != activation) return false;
  state.out_of_process = nullptr;
  // Calls already on their way through it finish first; new ones no longer
  // find it.
  state.out_of_process_idle.wait(lock, [&] { return state.out_of_process_calls == 0; });
  return true;
}

}  // namespace qv::com
