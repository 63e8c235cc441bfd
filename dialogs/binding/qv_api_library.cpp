/*
 * Loads the client library on demand and hands out the addresses of its functions. Bind looks in
 * the function's slot first, then gets the handle from Load, resolves the name and keeps the
 * address. Handle and slots are stored with release and read with acquire, so once a function is
 * bound, asking for it again takes no lock. Failures store nothing, so a later call starts over.
 */
#include "dialogs/binding/qv_api_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "dialogs/binding/qv_api_error.h"
#include "platform/files/path_conversion.h"
#include "shared/settings/product_settings.h"
#include "shared/text/translate.h"

namespace qv::dialogs {

namespace {

// Indexed by the enumerator's value, so the order must follow QvExport: GetFieldProperty is 3 and
// finds the fourth name.
constexpr std::array<std::string_view, static_cast<std::size_t>(QvExport::kCount)> kNames{
    "QvAPI_TreeGetNodeAttribute", "QvAPI_TreeGetNumberOfChildren", "QvAPI_TreeGetChild",
    "QvAPI_GetFieldProperty",     "QvAPI_GetCategoryTreeRoot",     "QvAPI_GetStackErrorString",
    "QvAPI_RunQuery",             "QvAPI_GetSessionProperties",    "QvAPI_GetInstOfTestInCycle",
    "GetQvConnection",            "GetQvVersion",                  "QvAPI_GetLoadProgress",
    "QvAPI_StopLoad",             "QvAPI_LoadAttach",              "QvAPI_AddAttach",
    "GetLANOnlyMode",             "QvAPI_IsVersionControlSupported"};

}  // namespace

std::string_view QvExportName(QvExport which) { return kNames.at(static_cast<std::size_t>(which)); }

QvApiLibrary::QvApiLibrary(std::vector<std::string> folders) : folders_(std::move(folders)) {}

QvApiLibrary::~QvApiLibrary() {
  // Addresses that Bind gave out must not be called after this.
  if (void* handle = handle_.load()) dlclose(handle);
}

void* QvApiLibrary::Load() {
  if (void* handle = handle_.load(std::memory_order_acquire)) return handle;
  std::lock_guard<std::mutex> guard(load_lock_);
  // Another thread may have finished loading while this one waited for the lock.
  if (void* handle = handle_.load(std::memory_order_acquire)) return handle;
  for (const std::string& folder : folders_) {
    const std::filesystem::path path = std::filesystem::path(folder) / kQvClientFile;
    std::error_code error;
    // A relative path would make the loader search; only a file we named
    // by its full path is loaded.
    if (!path.is_absolute() || !std::filesystem::is_regular_file(path, error)) continue;
    // RTLD_NOW makes unresolved symbols fail here and not in a later call; RTLD_LOCAL keeps the
    // library's symbols from serving libraries loaded afterwards.
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      handle_.store(handle, std::memory_order_release);
      return handle;
    }
    // The first folder that holds the file decides: if dlopen refuses it, the later folders are
    // not tried.
    break;
  }
  throw EQvAPIError(2, qv::shared::TranslateFmt("Failed to load %s", {kQvClientName}));
}

void* QvApiLibrary::Bind(QvExport which) {
  std::atomic<void*>& slot = slots_.at(static_cast<std::size_t>(which));
  if (void* address = slot.load(std::memory_order_acquire)) return address;
  void* handle = Load();
  const std::string name(QvExportName(which));
  void* address = dlsym(handle, name.c_str());
  if (address == nullptr)
    throw EQvAPIError(2, qv::shared::TranslateFmt("Function %s is not found in %s", {name, kQvClientName}));
  // Any thread that gets here stores the same address.
  slot.store(address, std::memory_order_release);
  return address;
}

std::vector<std::string> QvClientFolders() {
  std::vector<std::string> folders;
  std::string vendor;
  if (qv::shared::GetCommonFilesVendorDir(vendor)) folders.push_back(qv::sys::ToNativePath(vendor + "QvAPIClient\\"));
  folders.push_back(qv::shared::GetLibraryDir());
  return folders;
}

QvApiLibrary& ProcessQvApiLibrary() {
  static QvApiLibrary library(QvClientFolders());
  return library;
}

}  // namespace qv::dialogs
