/*
 * Registers server libraries by running their own entry points and reads back from the registry
 * where a server is. RegisterServer loads the library, finds the entry point and calls it, raising
 * ESetupError at the first step that fails; LoadedLibrary gives the handle back on each of these
 * exits. GetRegisteredServerPath raises nothing of its own and answers with an empty text instead.
 */
#include "setup/routines/registration.h"

#include <dlfcn.h>

#include <string>

#include "platform/automation/hresult.h"
#include "platform/automation/winerror.h"
#include "platform/errors/com_error.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "setup/routines/setup_error.h"
#include "setup/routines/system_message.h"
#include "shared/settings/product_settings.h"

namespace qv::setup {
namespace {

std::string MessageOf(HRESULT hr) { return qv::text::Utf16ToUtf8(qv::HResultMessage(hr)); }

// Unloads on every road out.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(void* handle) : handle_(handle) {}
  ~LoadedLibrary() {
    if (handle_) dlclose(handle_);
  }
  // A copy would close the same handle twice.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  void* get() const { return handle_; }

 private:
  void* handle_;
};

}  // namespace

bool RegisterServer(std::string_view library_path, bool registering) {
  const std::string path = qv::sys::ToNativePath(library_path);
  if (path.empty() || path.front() != '/')
    throw ESetupError(SystemErrorMessage(ERROR_MOD_NOT_FOUND) + ": " + std::string(library_path));
  // Clears an older error, so that the text read after a failed load belongs to this load.
  dlerror();
  // The handle is let go, the module stays: the servers keep what they
  // made at load for the life of the process, and the set-up ends soon.
  LoadedLibrary library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!library.get()) {
    // Read once and kept, since reading the error also clears it.
    const char* reason = dlerror();
    throw ESetupError((reason ? std::string(reason) : SystemErrorMessage(ERROR_MOD_NOT_FOUND)) + ": " +
                      std::string(library_path));
  }
  using EntryPoint = HRESULT (*)();
  auto entry =
      reinterpret_cast<EntryPoint>(dlsym(library.get(), registering ? "DllRegisterServer" : "DllUnregisterServer"));
  if (!entry) throw ESetupError(SystemErrorMessage(ERROR_PROC_NOT_FOUND));
  const HRESULT result = entry();
  // FAILED is true for negative results only, so a success code other than S_OK, such as S_FALSE,
  // counts as registered.
  if (FAILED(result)) throw ESetupError(MessageOf(result));
  return true;
}

std::string GetRegisteredServerPath(std::string_view class_id, ServerKind kind) {
  // Indexed by the value of ServerKind, so both must keep the same order: kLocal is 1 and picks
  // "LocalServer32".
  static constexpr const char* kSubKeys[] = {"InprocServer32", "LocalServer32", "ProgID"};
  const std::string key = "CLSID\\" + std::string(class_id) + "\\" + kSubKeys[static_cast<int>(kind)];
  std::string value;
  if (!qv::shared::RegReadString(HKEY_CLASSES_ROOT, key, "", value) || value.empty()) return {};
  return qv::sys::FileExists(qv::sys::ToNativePath(value)) ? value : std::string();
}

}  // namespace qv::setup
