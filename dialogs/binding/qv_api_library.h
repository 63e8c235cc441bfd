#pragma once
// The flat API library as the dialogs reach it: loaded at run time, the
// first time a dialog needs it, and each function looked up by name once.
// The library is only ever loaded by an absolute path (never searched for
// by the loader's rules, so no other file of that name can take its place):
// from the client folder the set-up records, else from the folder of this
// library, where the set-up copies both.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qv::dialogs {

// The functions the dialogs call, in the order of their wrappers.
enum class QvExport : std::size_t {
  TreeGetNodeAttribute,
  TreeGetNumberOfChildren,
  TreeGetChild,
  GetFieldProperty,
  GetCategoryTreeRoot,
  GetStackErrorString,
  RunQuery,
  GetSessionProperties,
  GetInstOfTestInCycle,
  GetQvConnection,
  GetQvVersion,
  GetLoadProgress,
  StopLoad,
  LoadAttach,
  AddAttach,
  GetLANOnlyMode,
  IsVersionControlSupported,
  kCount
};

// The name the library exports the function under.
std::string_view QvExportName(QvExport which);

// The name messages give the library, and its file.
inline constexpr std::string_view kQvClientName = "qvclient.dll";
inline constexpr std::string_view kQvClientFile = "libqvclient.so";

class QvApiLibrary {
 public:
  // The folders to load from, in order, each ending in a separator; the
  // first that holds the library is used. A folder that is not absolute
  // is passed over.
  explicit QvApiLibrary(std::vector<std::string> folders);
  ~QvApiLibrary();
  QvApiLibrary(const QvApiLibrary&) = delete;
  QvApiLibrary& operator=(const QvApiLibrary&) = delete;

  // The function's address, loading the library and looking the name up
  // when that has not succeeded before. Raises EQvAPIError (code 2) when
  // the library cannot be loaded or lacks the function; the next call
  // tries again.
  void* Bind(QvExport which);

 private:
  void* Load();

  std::vector<std::string> folders_;
  std::mutex load_lock_;  // leaf: held only around the load itself
  std::atomic<void*> handle_{nullptr};
  std::array<std::atomic<void*>, static_cast<std::size_t>(QvExport::kCount)> slots_{};
};

// The folders the process's library is loaded from: the recorded client
// folder (the maker's Common Files folder + "QvAPIClient/") when one is
// recorded, then the folder of this library.
std::vector<std::string> QvClientFolders();

// The process's one binding, made on first use and freed at unload.
QvApiLibrary& ProcessQvApiLibrary();

}  // namespace qv::dialogs
