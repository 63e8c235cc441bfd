#include "platform/local_server/host/surrogate.h"

#include <dlfcn.h>

#include <optional>

#include "platform/automation/hresult.h"
#include "platform/com/activation.h"
#include "platform/local_server/server_command.h"
#include "platform/local_server/server_process.h"
#include "platform/text/utf.h"

namespace qv::local_server {
namespace {

std::optional<CLSID> ClassArgument(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].starts_with('{')) {
      if (const auto clsid = qv::TryParseGuid(arguments[i])) return clsid;
    }
  }
  return std::nullopt;
}

std::string LibraryOf(REFCLSID clsid) {
  const auto path = ReadText(u"CLSID\\" + qv::GuidToU16String(clsid) + u"\\InprocServer32", u"");
  return path ? text::Utf16ToUtf8(*path) : std::string();
}

// Keeps the library's unload answer at hand; the runtime loads it for the
// class object by the same path, so both handles name one loaded copy.
class HostedLibrary {
 public:
  explicit HostedLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_) can_unload_ = reinterpret_cast<HRESULT (*)()>(dlsym(handle_, "DllCanUnloadNow"));
  }
  ~HostedLibrary() {
    if (handle_) dlclose(handle_);
  }
  HostedLibrary(const HostedLibrary&) = delete;
  HostedLibrary& operator=(const HostedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // A library without the entry point is taken as always ready to go.
  bool CanUnload() const { return !can_unload_ || can_unload_() == S_OK; }

 private:
  void* handle_;
  HRESULT (*can_unload_)() = nullptr;
};

}  // namespace

int RunSurrogate(const std::vector<std::string>& arguments, LocalServerOptions options) {
  const std::optional<CLSID> clsid = ClassArgument(arguments);
  if (!clsid) return 2;
  // Only a class registered to run here is loaded: the host is no way to
  // run any library the registry happens to name.
  if (!WantsSurrogate(*clsid)) return 3;
  const std::string library_path = LibraryOf(*clsid);
  if (library_path.empty()) return 4;
  HostedLibrary library(library_path);
  if (!library.loaded()) return 4;

  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int result = 4;
  {
    LocalServers servers(std::move(options));
    servers.Install();
    IUnknown* factory = nullptr;
    if (SUCCEEDED(CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                   reinterpret_cast<void**>(&factory)))) {
      DWORD cookie = 0;
      const HRESULT hr = CoRegisterClassObject(*clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      factory->Release();
      if (SUCCEEDED(hr)) {
        WaitUntilServerIdle([&] { return library.CanUnload(); });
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

}  // namespace qv::local_server
