// The legacy server as a local-server program for the tests that end its
// process between two calls; started by activation as
//   legacy_server_double <log> -Embedding
// Each start, initialisation and connect is noted in the log with this
// process's id; the program ends when its last object is gone.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/com/module_lock.h"
#include "platform/local_server/local_servers.h"
#include "platform/local_server/server_process.h"
#include "platform/text/utf.h"
#include "tests/flatapi/support/legacy_server_members.h"

namespace {

// Set once in main, before the first Note and before the class is registered, so the calls that
// arrive later only read it.
std::string g_log;

// Opens the log anew for each line and appends, so the lines of successive processes follow one
// another in one file. When the open fails the note is dropped and the call it belongs to is
// answered all the same.
void Note(const std::string& what) {
  const int fd = open(g_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = what + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

std::string Pid() { return std::to_string(getpid()); }
std::string Text(BSTR b) { return qv::text::Utf16ToUtf8(qv::BstrView(b)); }

// Holds one module lock from constructor to destructor, which is what keeps main waiting while an
// object lives.
class LoggedServer final : public qv::testing::LegacyServerMembers {
 public:
  LoggedServer() { qv::com::ModuleLock(); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IRemApiLink && riid != IID_IRemApiLink5_5 && riid != IID_IRemApiLink6_0)
      return E_NOINTERFACE;
    *ppv = static_cast<IRemApiLink6_0*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QvapiInit(LONG* ret) override {
    Note("init " + Pid());
    *ret = 1;
    return S_OK;
  }
  HRESULT QvapiRelease(LONG* ret) override {
    *ret = 0;
    return S_OK;
  }
  HRESULT Connect(BSTR db, BSTR repository, BSTR user, BSTR password, LONG* ret) override {
    Note("connect " + Pid() + " " + Text(db) + "|" + Text(repository) + "|" + Text(user) + "|" + Text(password));
    *ret = 0;
    return S_OK;
  }
  HRESULT Disconnect(LONG* ret) override {
    *ret = 0;
    return S_OK;
  }

 private:
  ~LoggedServer() override { qv::com::ModuleUnlock(); }
  std::atomic<ULONG> refs_{0};
};

class LoggedServerClass final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IClassFactory::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The counts are fixed because the factory is a local of main and must not delete itself.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The count goes from 0 to 1, to 2 when QueryInterface succeeds, and back to 1 for the caller.
    // When it fails, the Release below deletes the object and so gives its module lock back.
    auto* made = new LoggedServer();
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
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  g_log = argv[1];
  Note("start " + Pid());
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Stays 1 when the class can't be registered; 2 is the exit code for a missing log path.
  int result = 1;
  {
    qv::local_server::LocalServers servers({});
    servers.Install();
    LoggedServerClass factory;
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(CLSID_RemApiLink, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie))) {
      // True once each object is deleted and each LockServer(TRUE) is undone.
      qv::local_server::WaitUntilServerIdle([] { return qv::com::ModuleLockCount() == 0; });
      // The factory is destroyed at the end of this block, so its registration has to be revoked
      // before that, and COM is uninitialised only afterwards.
      servers.publisher().WithdrawAll();
      CoRevokeClassObject(cookie);
      servers.publisher().JoinConnections();
      result = 0;
    }
  }
  CoUninitialize();
  return result;
}
