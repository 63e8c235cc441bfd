// The test's local server program, started by activation as
//   test_local_server <mode> <log> [anything...] -Embedding
// "serve" offers CLSID_Thing to many clients, "single" to one, "never" is
// started and never registers.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/com/module_lock.h"
#include "platform/com/server_module.h"
#include "platform/local_server/local_servers.h"
#include "platform/local_server/server_process.h"
#include "tests/platform/local_server/support/fake_transport.h"
#include "tests/platform/local_server/support/start_log.h"
#include "tests/platform/local_server/support/thing.h"

using namespace qv::local_server;
using namespace qv::local_server::testing;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // Only "never" and "single" are compared, so any other word behaves as "serve".
  const std::string mode = argv[1];
  const std::string log = argv[2];
  NoteInLog(log, "start");
  // The start is already logged here, but no end ever follows. The loop is needed because pause
  // returns after a handled signal.
  if (mode == "never") {
    for (;;) pause();
  }

  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  FakeTransport transport;
  // Stays 1 when the class object cannot be had or registered; the end is logged even then.
  int result = 1;
  {
    // The inner scope destroys the servers and the module before CoUninitialize runs.
    LocalServers servers({.transport = &transport});
    servers.Install();
    static const qv::com::ObjectMapEntry kMap[] = {
        {&CLSID_Thing, &CThing<&CLSID_Thing>::CreateInstance, nullptr}};
    const qv::com::ServerModule module(kMap, nullptr);
    IUnknown* factory = nullptr;
    DWORD cookie = 0;
    if (SUCCEEDED(module.GetClassObject(CLSID_Thing, IID_IUnknown, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(CoRegisterClassObject(CLSID_Thing, factory, CLSCTX_LOCAL_SERVER,
                                        mode == "single" ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &cookie))) {
      // The registration keeps its own reference, so this one is dropped before the wait.
      factory->Release();
      WaitUntilServerIdle([] { return qv::com::ModuleLockCount() == 0; });
      // Reached once the module lock count was seen at zero. Connections are joined last, after
      // the class is withdrawn and revoked.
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
