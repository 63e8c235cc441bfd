#include "platform/com/server_module.h"

#include <atomic>
#include <new>

#include "platform/com/class_factory.h"
#include "platform/com/module_lock.h"
#include "platform/com/object.h"
#include "platform/system/module.h"
#include "platform/text/utf.h"

namespace qv::com {
namespace {

// LockServer(TRUE) calls of this module not yet undone, whichever of its
// class objects took them: an unlock without one would take away a count
// that a live object holds, and the module could be unloaded under it.
std::atomic<LONG> g_server_locks{0};

// The class object of one map entry. It does not keep the module loaded by
// itself; clients that keep it call LockServer.
class ClassFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
 public:
  QV_INTERFACE_MAP_BEGIN(ClassFactory)
    QV_INTERFACE(IClassFactory)
  QV_INTERFACE_MAP_END()

  void Init(const ObjectMapEntry& entry) { entry_ = &entry; }

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    return entry_->create(pUnkOuter, riid, ppvObject);
  }
  // E_UNEXPECTED for an unlock without a lock.
  HRESULT LockServer(BOOL fLock) override {
    if (fLock) {
      g_server_locks.fetch_add(1, std::memory_order_relaxed);
      ModuleLock();
      return S_OK;
    }
    LONG held = g_server_locks.load(std::memory_order_relaxed);
    do {
      if (held == 0) return E_UNEXPECTED;
    } while (!g_server_locks.compare_exchange_weak(held, held - 1, std::memory_order_relaxed));
    ModuleUnlock();
    return S_OK;
  }

 private:
  const ObjectMapEntry* entry_ = nullptr;
};

}  // namespace

ServerModule::ServerModule(std::span<const ObjectMapEntry> map, const GUID* libid) : map_(map), libid_(libid) {}

HRESULT ServerModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ObjectMapEntry& entry : map_) {
    if (*entry.clsid != rclsid) continue;
    CComObject<ClassFactory, NoModuleLock>* factory = nullptr;
    const HRESULT hr = CComObject<ClassFactory, NoModuleLock>::CreateInstance(&factory);
    if (FAILED(hr)) return hr;
    factory->Init(entry);
    factory->AddRef();
    const HRESULT qi = factory->QueryInterface(riid, ppv);
    factory->Release();
    return qi;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerModule::CanUnloadNow() const { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

std::u16string ServerModule::ModulePath() const {
  // Resolved: the loader keeps the name the library was loaded by, which
  // may be relative to a folder that is not current when the class is
  // created from its registration.
  return text::Utf8ToUtf16(sys::ModulePath(reinterpret_cast<const void*>(&ModuleLockCount)));
}

HRESULT ServerModule::Run(bool registering) const {
  const ScriptVariables variables = {{u"MODULE", ModulePath()}};
  HRESULT result = S_OK;
  for (const ObjectMapEntry& entry : map_) {
    if (!entry.registration) continue;
    HRESULT hr = S_OK;
    if (!registering && entry.update_registry) hr = entry.update_registry(*entry.clsid, false);
    const HRESULT script = RunRegistryScript(StandardClassScript(*entry.clsid, *entry.registration, libid_),
                                             registering, variables);
    if (SUCCEEDED(hr)) hr = script;
    if (registering && SUCCEEDED(hr) && entry.update_registry) hr = entry.update_registry(*entry.clsid, true);
    if (FAILED(hr)) {
      if (registering) return hr;
      if (SUCCEEDED(result)) result = hr;  // removal goes on with the other classes
    }
  }
  return result;
}

HRESULT ServerModule::RunPerUser(bool registering) const {
  HKEY classes = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &classes, nullptr) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  if (RegOverridePredefKey(HKEY_CLASSES_ROOT, classes) != ERROR_SUCCESS) {
    RegCloseKey(classes);
    return E_FAIL;
  }
  const HRESULT hr = Run(registering);
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegCloseKey(classes);
  return hr;
}

HRESULT ServerModule::RegisterServer() const { return Run(true); }
HRESULT ServerModule::UnregisterServer() const { return Run(false); }
HRESULT ServerModule::RegisterServerPerUser() const { return RunPerUser(true); }
HRESULT ServerModule::UnregisterServerPerUser() const { return RunPerUser(false); }

}  // namespace qv::com
