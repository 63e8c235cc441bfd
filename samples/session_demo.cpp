// A whole session with the Quorvane client, the way a program of your own
// drives it: create the connection object by its program identifier, bind
// it to a server, then the session's steps one area of the client after
// the other (session_steps.h; samples/README.md lists them), most members
// called by name as a script calls them, and close the project and log out.
//
//   session_demo [--register LIBRARY]... [--out-of-process] SERVER-URL USER PASSWORD DOMAIN PROJECT
//
// --register registers a COM server library (libWirespan.so, then
// libZephClient.so) before the session, as the set-up program does on a
// workstation; the registry is the one QV_REGISTRY_ROOT names.
// --out-of-process runs the transport in a process of its own: the client
// ini file beside libZephClient.so says OutProcVuvAzad=1 while the session
// runs (the value it had is put back at the end).
#include <dlfcn.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/progid.h"
#include "platform/ini/profile.h"
#include "platform/registry/registry.h"
#include "samples/sample_calls.h"
#include "samples/session_demo.h"
#include "samples/session_steps.h"

namespace {

using sample::Step;
using sample::Text;

// What a set-up program does: the library writes its own classes into the
// registry.
bool RegisterServer(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::printf("cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
  return registerServer && Step(("register " + path.substr(path.rfind('/') + 1)).c_str(), registerServer());
}

// The client ini file beside the library that serves the class; empty when
// the class names no library.
std::string ClientIniOf(REFCLSID clsid) {
  const std::u16string key = u"CLSID\\" + qv::GuidToU16String(clsid) + u"\\InprocServer32";
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
  char16_t path[4096] = {};
  DWORD size = sizeof path - sizeof path[0];
  DWORD type = 0;
  const LSTATUS read = RegQueryValueExW(h, u"", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(h);
  if (read != ERROR_SUCCESS || type != REG_SZ) return {};
  const std::string library = qv::text::Utf16ToUtf8(path);
  const std::size_t slash = library.rfind('/');
  return slash == std::string::npos ? std::string() : library.substr(0, slash + 1) + "Orvalis-Platform-Client.ini";
}

// OutProcVuvAzad=1 in the client ini file for as long as it lives, then the
// value the file had (or none) again. The library reads the file when it
// loads.
class OutOfProcessSetting {
 public:
  explicit OutOfProcessSetting(std::string ini) : ini_(std::move(ini)) {
    char value[64] = {};
    GetPrivateProfileStringA(kSection, kKey, kNone, value, sizeof value, ini_.c_str());
    previous_ = value;
    set_ = WritePrivateProfileStringA(kSection, kKey, "1", ini_.c_str()) != 0;
  }
  ~OutOfProcessSetting() {
    if (!set_) return;
    WritePrivateProfileStringA(kSection, kKey, previous_ == kNone ? nullptr : previous_.c_str(), ini_.c_str());
  }
  OutOfProcessSetting(const OutOfProcessSetting&) = delete;
  OutOfProcessSetting& operator=(const OutOfProcessSetting&) = delete;
  bool set() const { return set_; }

 private:
  static constexpr const char* kSection = "Orvalis-Platform-Configuration";
  static constexpr const char* kKey = "OutProcVuvAzad";
  static constexpr const char* kNone = "\x01none";
  std::string ini_;
  std::string previous_;
  bool set_ = false;
};

// The client ini file of the library the session will load: the one being
// registered, else the registered one.
std::string ClientIni(const std::vector<std::string>& libraries) {
  for (const std::string& library : libraries) {
    const std::size_t slash = library.rfind('/');
    if (library.substr(slash == std::string::npos ? 0 : slash + 1) == "libZephClient.so")
      return library.substr(0, slash == std::string::npos ? 0 : slash + 1) + "Orvalis-Platform-Client.ini";
  }
  CLSID clsid{};
  return SUCCEEDED(CLSIDFromProgID(u"ReRezIre80.QvConnection", &clsid)) ? ClientIniOf(clsid) : std::string();
}

// The session's steps in order, each under a header of its own.
struct AreaStep {
  const char* name;
  bool (*run)(const sample::SessionArgs&);
};
constexpr AreaStep kSteps[] = {{"session and customization", sample::SessionAndCustomization},
                               {"test plan", sample::TestPlan},
                               {"test lab and runs", sample::TestLabAndRuns},
                               {"requirements", sample::Requirements},
                               {"defects and attachments", sample::DefectsAndAttachments},
                               {"libraries and versions", sample::LibrariesAndVersions},
                               {"releases and planning", sample::ReleasesAndPlanning},
                               {"business components", sample::BusinessComponents},
                               {"analysis and reports", sample::AnalysisAndReports},
                               {"closing the session", sample::CloseSession}};

// Runs the steps until one fails; true when all did. A failed step says
// which it was and the call that stopped it.
bool RunSteps(const sample::SessionArgs& session) {
  constexpr std::size_t kCount = std::size(kSteps);
  for (std::size_t i = 0; i < kCount; ++i) {
    std::printf("== step %zu of %zu: %s\n", i + 1, kCount, kSteps[i].name);
    sample::ForgetLastFailure();
    if (kSteps[i].run(session)) continue;
    const std::string& why = sample::LastFailure();
    std::printf("step %zu (%s) failed: %s\n", i + 1, kSteps[i].name,
                why.empty() ? "a call gave no answer (see above)" : why.c_str());
    return false;
  }
  return true;
}

int Run(const sample::SessionArgs& arguments, const std::string& server) {
  CLSID clsid{};
  if (!Step("find ReRezIre80.QvConnection", CLSIDFromProgID(u"ReRezIre80.QvConnection", &clsid))) return 1;
  CComPtr<IQvConnection> connection;
  if (!Step("create QvConnection", CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IQvConnection::kIid,
                                                    reinterpret_cast<void**>(&connection)))) {
    return 1;
  }

  if (!Step("InitConnectionEx", connection->InitConnectionEx(Text(server)))) return 1;
  sample::SessionArgs session = arguments;
  session.connection = connection.get();
  const bool done = RunSteps(session);
  // A bound connection lets go of the server only when told to.
  if (!Step("ReleaseConnection", connection->ReleaseConnection()) || !done) return 1;
  std::printf("session done\n");
  return 0;
}

}  // namespace

int RunSessionDemo(int argc, char** argv) {
  std::vector<std::string> libraries;
  std::vector<std::string> args;
  bool outOfProcess = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--register" && i + 1 < argc) {
      libraries.push_back(argv[++i]);
    } else if (arg == "--out-of-process") {
      outOfProcess = true;
    } else {
      args.push_back(arg);
    }
  }
  if (args.size() != 5) {
    std::fprintf(stderr,
                 "usage: session_demo [--register LIBRARY]... [--out-of-process] SERVER-URL USER PASSWORD DOMAIN "
                 "PROJECT\n");
    return 2;
  }
  // Each step shows up as it happens, also when the output goes to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (FAILED(CoInitialize(nullptr))) return 1;
  int rc = 0;
  std::optional<OutOfProcessSetting> setting;
  if (outOfProcess) {
    // Before anything loads the library, registration included: it reads
    // the file as it loads.
    const std::string ini = ClientIni(libraries);
    if (!ini.empty()) setting.emplace(ini);
    if (!Step("transport out of process", setting && setting->set() ? S_OK : E_FAIL)) rc = 1;
  }
  if (rc == 0) {
    for (const std::string& library : libraries)
      if (!RegisterServer(library)) rc = 1;
  }
  if (rc == 0) {
    sample::SessionArgs session;
    session.user = args[1];
    session.password = args[2];
    session.domain = args[3];
    session.project = args[4];
    rc = Run(session, args[0]);
  }
  setting.reset();
  CoUninitialize();
  return rc;
}
