#pragma once
// What the resource tree asks of the business-component subsystem when the
// folder that holds its application areas appears: a folder named
// "FLC Resources" made directly below the root of the resource tree. The
// application areas' own folders then go below it, which only that
// subsystem knows how to find or make. It installs its answerer when it
// loads; until then the resource folders do what they can themselves.
#include <memory>

#include "client/core/link/server_link.h"
#include "platform/automation/hresult.h"

class IApplicationAreaFolderSetup {
 public:
  virtual ~IApplicationAreaFolderSetup() = default;
  // The resource folder of the id has just been created, through the link,
  // directly below the root under the name "FLC Resources"; no lock of the
  // folder is held. A failure becomes the result of the folder's post.
  virtual HRESULT SetUpFolder(const CRemApiLinkXPtr& link, LONG folderId) = 0;
};

// The installed answerer; null while none is.
std::shared_ptr<IApplicationAreaFolderSetup> ApplicationAreaFolderSetup();
// Installs one for the process; null takes it away again.
void InstallApplicationAreaFolderSetup(std::shared_ptr<IApplicationAreaFolderSetup> setup);
