// The end-to-end tests' local server program, over the transport local
// servers use by default; started by activation as
//   tally_server <log> -Embedding
// It offers CLSID_Tally to many clients and ends when no object is left.
#include <string>

#include "platform/com/module_lock.h"
#include "platform/com/server_module.h"
#include "platform/local_server/local_servers.h"
#include "platform/local_server/server_process.h"
#include "tests/platform/local_server/support/start_log.h"
#include "tests/platform/local_server/support/tally_object.h"

using namespace qv::local_server;
using namespace qv::local_server::testing;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string log = argv[1];
  NoteInLog(log, "start");
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int result = 1;
  {
    LocalServers servers({});
    servers.Install();
    static const qv::com::ObjectMapEntry kMap[] = {
        {&CLSID_Tally, &CTally<&CLSID_Tally>::CreateInstance, nullptr}};
    const qv::com::ServerModule module(kMap, nullptr);
    IUnknown* factory = nullptr;
    DWORD cookie = 0;
    if (SUCCEEDED(module.GetClassObject(CLSID_Tally, IID_IUnknown, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(CoRegisterClassObject(CLSID_Tally, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
      factory->Release();
      WaitUntilServerIdle([] { return qv::com::ModuleLockCount() == 0; });
      servers.publisher().WithdrawAll();
      CoRevokeClassObject(cookie);
      servers.publisher().JoinConnections();
      result = 0;
    }
  }
  CoUninitialize();
  NoteInLog(log, "end");
  return result;
}
