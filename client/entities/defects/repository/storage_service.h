#pragma once
// Gives the process's extended-storage creation a real storage object,
// leaving the other project services to the maker installed before.
#include <memory>

#include "client/core/project/project_service_maker_over.h"

class CExtendedStorageServiceMaker final : public CProjectServiceMakerOver {
 public:
  using CProjectServiceMakerOver::CProjectServiceMakerOver;

  // A proxy over a new repository, bound to a copy of the link; saves
  // allowed, the fallback server path as set through IExtendedStorageRoot
  // before the first path (none by default).
  HRESULT CreateExtendedStorage(IUnknown* owner, const CRemApiLinkXPtr& link,
                                std::shared_ptr<IExtendedStorageObject>& storage) override;
};

// Installs the maker over the one the process has now.
void InstallExtendedStorage();
