// qv_link_server: the server link as a local server, for a connection that
// binds it out of process (OutProcVuvAzad). Activation starts it as
//   qv_link_server -Embedding
// from the LocalServer32 registration Wirespan writes beside its own; it
// offers the link class to every client of the same user and ends once
// the last link object is gone.
#include "platform/com/module_lock.h"
#include "platform/com/server_module.h"
#include "platform/local_server/local_servers.h"
#include "platform/local_server/server_process.h"
#include "transport/api/jweb_rem_api_link.h"
#include "transport/remoting/link_interfaces.h"

int main() {
  // Without the link's interfaces a client could reach the class object
  // and nothing else.
  if (!qv::transport::LinkInterfacesCross()) return 4;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int result = 4;
  {
    qv::local_server::LocalServers servers({});
    servers.Install();
    static const qv::com::ObjectMapEntry kMap[] = {
        {&CLSID_JWebRemApiLink, &qv::transport::CJWebRemApiLink::CreateInstance, nullptr}};
    const qv::com::ServerModule module(kMap, nullptr);
    IUnknown* factory = nullptr;
    DWORD cookie = 0;
    if (SUCCEEDED(module.GetClassObject(CLSID_JWebRemApiLink, IID_IUnknown, reinterpret_cast<void**>(&factory)))) {
      const HRESULT registered =
          CoRegisterClassObject(CLSID_JWebRemApiLink, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      factory->Release();
      if (SUCCEEDED(registered)) {
        qv::local_server::WaitUntilServerIdle([] { return qv::com::ModuleLockCount() == 0; });
        servers.publisher().WithdrawAll();
        CoRevokeClassObject(cookie);
        servers.publisher().JoinConnections();
        result = 0;
      }
    }
  }
  CoUninitialize();
  return result;
}
