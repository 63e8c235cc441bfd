// The scripted legacy server as a local-server program, started by
// activation as
//   scripted_legacy_server <script> <calls> -Embedding
// It takes the test's script whenever the file's generation changes and
// appends every call it answers to the calls file (one hex word a line); it ends when its last
// object is gone.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/com/module_lock.h"
#include "platform/local_server/local_servers.h"
#include "platform/local_server/server_process.h"
#include "tests/flatapi/support/scripted_legacy_server.h"

namespace {

// Serves scripted COM objects from a process of its own. main loads the script, hooks its
// callbacks and registers one class factory; each object the factory makes shares that script. The
// module lock count ties the parts together: CreateInstance raises it, the script's released
// callback lowers it, and main waits on it before shutting down.
void Append(const std::string& path, const std::string& line) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // Text and newline go out in one write, so under O_APPEND another call's line does not land
  // between them.
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
  close(fd);
}

class ScriptedServerClass final : public IClassFactory {
 public:
  explicit ScriptedServerClass(std::shared_ptr<qv::testing::LegacyScript> script) : script_(std::move(script)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IClassFactory::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory lives on main's stack, so the counts are constants and no Release deletes it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new qv::testing::ScriptedLegacyServer(script_);
    // Locked before any reference can be dropped, because the released callback unlocks once for
    // this object.
    qv::com::ModuleLock();  // until the object is gone
    // This reference holds the object through QueryInterface; after the Release below only the
    // caller's remains, or none if riid was refused.
    made->AddRef();
    const HRESULT hr = made->QueryInterface(riid, ppv);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      qv::com::ModuleLock();
    } else {
      qv::com::ModuleUnlock();
    }
    return S_OK;
  }

 private:
  std::shared_ptr<qv::testing::LegacyScript> script_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string script_path = argv[1];
  const std::string calls_path = argv[2];
  auto script = std::make_shared<qv::testing::LegacyScript>();
  int generation = -1;
  qv::testing::LoadScript(script_path, *script, generation);
  // generation is captured by reference, so every reload compares with and updates the same
  // number.
  script->before_call = [script_path, &generation](qv::testing::LegacyScript& s) {
    qv::testing::LoadScript(script_path, s, generation);
  };
  script->noted = [calls_path](const std::string& call) { Append(calls_path, qv::testing::Hex(call)); };
  script->released = [] { qv::com::ModuleUnlock(); };
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Exit codes: 2 for missing arguments, 1 when registration fails, 0 after a served run.
  int result = 1;
  {
    // The inner scope destroys the factory and servers before CoUninitialize.
    qv::local_server::LocalServers servers({});
    servers.Install();
    ScriptedServerClass factory(script);
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(CLSID_RemApiLink, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie))) {
      qv::local_server::WaitUntilServerIdle([] { return qv::com::ModuleLockCount() == 0; });
      servers.publisher().WithdrawAll();
      CoRevokeClassObject(cookie);
      servers.publisher().JoinConnections();
      result = 0;
    }
  }
  CoUninitialize();
  return result;
}
