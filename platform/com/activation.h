#pragma once
// Activation: finding a class object by class identifier and creating
// objects through it.
//
// There are no apartments. CoInitialize(Ex) only counts per thread (the
// first call on a thread answers S_OK, later ones S_FALSE, whatever the
// flags); a thread must have initialised before it activates a class.
// Every object may be called from every thread.
//
// A class is found, in this order, among the runtime's own classes, the
// class objects registered with CoRegisterClassObject, and
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, whose default value names
// the shared library that is loaded (once; it stays loaded) and asked
// through its DllGetClassObject. Local servers run only in a process that
// installed an out-of-process activation (SetOutOfProcessActivation, done by
// the local-server layer): a registered class asked for with
// CLSCTX_LOCAL_SERVER is then handed to it, and so is an unregistered class
// asked for with CLSCTX_LOCAL_SERVER (a running server may offer it).
// Without one, or for a remote
// server, a class registered under HKCR\CLSID fails with
// CO_E_SERVER_EXEC_FAILURE (its server cannot be started here); otherwise
// the result is REGDB_E_CLASSNOTREG.
#include "platform/automation/unknown.h"
#include "platform/com/class_factory.h"

// The machine of a remote activation. Only the name is looked at.
struct COSERVERINFO {
  DWORD dwReserved1;
  LPWSTR pwszName;
  void* pAuthInfo;
  DWORD dwReserved2;
};

struct MULTI_QI {
  const IID* pIID;
  IUnknown* pItf;
  HRESULT hr;
};

// pvReserved must be null.
HRESULT CoInitialize(void* pvReserved);
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
// Balances one successful CoInitialize(Ex) of the thread.
void CoUninitialize();

// Signature of the class-object entry point of an in-process server.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
// Creates one object and asks it for every interface of the list: S_OK when
// all were found, CO_S_NOTALLCOMPONENTS when some, E_NOINTERFACE when none.
// A named machine with CLSCTX_REMOTE_SERVER cannot be reached:
// CO_E_SERVER_EXEC_FAILURE.
HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                           DWORD dwCount, MULTI_QI* pResults);

// Makes a class object known to this process without a library file; the
// cookie revokes it. dwClsContext says which activation contexts it serves.
// Within the process every registration serves any number of activations
// until it is revoked; with CLSCTX_LOCAL_SERVER and an out-of-process
// activation installed it is also offered to other processes, as the flags
// say (REGCLS_SINGLEUSE: to one client only), and a failure to offer it
// fails the registration.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              DWORD* lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

namespace qv::com {

// The out-of-process half of activation, which the component runtime does
// not carry itself: the local-server layer implements it and installs it
// once per process. Called without any lock of the runtime held.
class OutOfProcessActivation {
 public:
  // The class object of a class registered under HKCR\CLSID, from a local
  // server (started when it is not running); of a class not registered,
  // only from a local server that offers it already (REGDB_E_CLASSNOTREG
  // when none does).
  virtual HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) = 0;
  // Offers a class object registered with CLSCTX_LOCAL_SERVER to other
  // processes under its registration cookie, and takes the offer back.
  virtual HRESULT Publish(REFCLSID clsid, IUnknown* object, DWORD flags, DWORD cookie) = 0;
  virtual void Withdraw(DWORD cookie) = 0;

 protected:
  ~OutOfProcessActivation() = default;
};

// Installs `activation` for the whole process (null removes it) and returns
// the previous one. It must outlive every activation that may reach it.
OutOfProcessActivation* SetOutOfProcessActivation(OutOfProcessActivation* activation);
// Installs `activation` only when none is installed; true when it was.
bool InstallOutOfProcessActivationIfNone(OutOfProcessActivation* activation);
// Removes `activation` when it is the installed one (another installed
// since stays), then waits until no call that reached it through the
// runtime is still running, so that its owner may destroy it, or unload
// the module that holds its code, as soon as this returns. True when it was
// installed. Never call it from within such a call.
bool UninstallOutOfProcessActivation(OutOfProcessActivation* activation);

}  // namespace qv::com
