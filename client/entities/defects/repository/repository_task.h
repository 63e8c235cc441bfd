#pragma once
// One save or load: copies of what it needs, taken when the action
// starts, so that changing the storage's paths afterwards does not touch
// a running action.
#include <string>

#include "client/core/link/server_link.h"

namespace repository {

struct RepositoryTask {
  CRemApiLinkXPtr link;
  std::u16string serverPath;
  std::u16string fallbackServerPath;
  std::u16string clientPath;
  std::u16string filter;
  bool zip = true;
};

// The work of a save: 0 when done or nothing needed sending, 2 for a
// missing single file; anything else is thrown for the caller's error
// context.
long DoSave(const RepositoryTask& task);
// The work of a load: 0 when done or nothing was outdated; E_FAIL when a
// single-file load selected other than one file.
long DoLoad(const RepositoryTask& task);
// The bytes a load of everything the filter selects would bring.
std::int64_t DownloadSize(const RepositoryTask& task);

}  // namespace repository
