#pragma once
// The set-up face of a storage that can fall back to a second server
// folder: a load that finds none of the files asked for in the storage's
// own folder takes them from there (a run's results below its test's
// folder). A maker offers it on the object it hands out beside
// IExtendedStorageObject; the root is given before any path.
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

class IExtendedStorageRoot {
 public:
  virtual ~IExtendedStorageRoot() = default;
  virtual HRESULT SetRoot(const CBstr& root) = 0;
};
