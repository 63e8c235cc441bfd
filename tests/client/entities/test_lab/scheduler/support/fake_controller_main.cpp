// A stand-in execution controller for the tests and the sample session,
// built as "tolvarin.exe" beside the client library. Started by a test
// set's StartExecution as
//   tolvarin.exe {launch-class}
// it offers the controller under that class as a local server and ends
// once its client is gone (or when told to end).
//
// It runs nothing: SetExecutionData keeps the "Test" records of the
// stream, RunTests starts them, and every status query moves the run one
// test on (the first queried test "Running", those before it "Passed");
// after the last test the test set has finished, with one
// "execevent_testsetfinish" event. Before RunTests nothing runs: the status
// is "finish".
//
// QV_FAKE_CONTROLLER_LOG names a file where the program notes its
// arguments and current folder as it starts; QV_FAKE_CONTROLLER_SILENT=1
// makes it never offer its class (it waits to be ended).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/entities/test_lab/controller/execution_controller.h"
#include "platform/automation/bstr.h"
#include "platform/com/module_lock.h"
#include "platform/local_server/local_servers.h"
#include "platform/local_server/server_process.h"
#include "platform/text/utf.h"

namespace {

void Note(const std::string& line) {
  const char* log = std::getenv("QV_FAKE_CONTROLLER_LOG");
  if (!log || !*log) return;
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
  close(fd);
}

struct Test {
  CBstr testId;
  CBstr tsTestId;
  CBstr instance;
  CBstr name;
};

class FakeController final : public IExecutionController {
 public:
  FakeController() { qv::com::ModuleLock(); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IExecutionController::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IExecutionController*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetExecutionData(BSTR data, LONG* status) override {
    std::lock_guard lock(mutex_);
    tests_.clear();
    CFrec records{CBstr(data)};
    bool header = false;
    while (records.ReadRecord() == 1) {
      const CBstr& type = records.Get(u"Record_Type");
      if (type == u"Header") header = true;
      if (type != u"Test") continue;
      tests_.push_back({records.Get(u"test_id"), records.Get(u"testcycle_id"), records.Get(u"test_instance"),
                        records.Get(u"tstest_name")});
    }
    log_ += "data: " + std::to_string(tests_.size()) + " tests\n";
    *status = header ? 0 : -1;
    return S_OK;
  }
  HRESULT RunTests(BSTR tests, LONG* status) override {
    std::lock_guard lock(mutex_);
    log_ += "run: " + qv::text::Utf16ToUtf8(qv::BstrView(tests)) + "\n";
    running_ = true;
    step_ = 0;
    *status = 0;
    return S_OK;
  }
  HRESULT StopTests(BSTR tests, LONG* status) override {
    std::lock_guard lock(mutex_);
    log_ += "stop: " + qv::text::Utf16ToUtf8(qv::BstrView(tests)) + "\n";
    running_ = false;
    *status = 0;
    return S_OK;
  }
  HRESULT QueryExecutionStatus(BSTR, LONG, BSTR* answer) override {
    std::lock_guard lock(mutex_);
    if (!running_) {
      *answer = SysAllocString(u"finish");
      return S_OK;
    }
    CFrec status;
    for (std::size_t i = 0; i < tests_.size(); ++i) {
      status.Add(u"status_test_id", tests_[i].testId);
      status.Add(u"status_tstest_id", tests_[i].tsTestId);
      status.Add(u"status_status", i < step_ ? u"Passed" : i == step_ ? u"Running" : u"No Run");
      status.Add(u"status_message", tests_[i].name);
      status.Add(u"status_test_instance", tests_[i].instance);
      status.EndRecord();
    }
    CFrec events;
    if (step_ >= tests_.size()) {
      status.Add(u"testsetstatus", u"finish");
      status.EndRecord();
      events.Add(u"event", u"execevent_testsetfinish");
      events.Add(u"execeventtime", u"12:00:00");
      events.Add(u"execeventdate", u"2026-12-16");
      CFrec data;
      data.Add(u"tests", CBstr(static_cast<LONG>(tests_.size())));
      events.Add(u"execeventdata", data.WriteText());
      events.EndRecord();
      running_ = false;
    }
    ++step_;
    CFrec outer;
    outer.Add(u"teststatus", status.GetText());
    outer.Add(u"execevents", events.GetText());
    *answer = outer.WriteText().AllocSysString();
    return S_OK;
  }
  HRESULT GetExecutionLog(BSTR* log) override {
    std::lock_guard lock(mutex_);
    *log = qv::AllocBstr(qv::text::Utf8ToUtf16(log_));
    return S_OK;
  }

 private:
  ~FakeController() { qv::com::ModuleUnlock(); }
  std::atomic<ULONG> refs_{0};
  std::mutex mutex_;
  std::vector<Test> tests_;
  std::size_t step_ = 0;
  bool running_ = false;
  std::string log_;
};

class FakeControllerClass final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IClassFactory::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new FakeController();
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
  char folder[4096] = {};
  Note(std::string("start ") + (argc > 1 ? argv[1] : "") + " argc " + std::to_string(argc) + " in " +
       (getcwd(folder, sizeof folder) ? folder : "?") + " pid " + std::to_string(getpid()));
  if (argc != 2) return 2;
  const char* silent = std::getenv("QV_FAKE_CONTROLLER_SILENT");
  if (silent && std::string(silent) == "1") {
    pause();  // until a signal ends the program
    return 0;
  }
  CLSID clsid{};
  if (FAILED(CLSIDFromString(qv::text::Utf8ToUtf16(argv[1]).c_str(), &clsid))) return 2;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int result = 1;
  {
    qv::local_server::LocalServers servers({});
    servers.Install();
    FakeControllerClass factory;
    DWORD cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(clsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
      qv::local_server::WaitUntilServerIdle([] { return qv::com::ModuleLockCount() == 0; });
      servers.publisher().WithdrawAll();
      CoRevokeClassObject(cookie);
      servers.publisher().JoinConnections();
      result = 0;
    }
  }
  CoUninitialize();
  Note("end");
  return result;
}
