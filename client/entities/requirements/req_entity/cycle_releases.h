#pragma once
// The release a cycle belongs to, which a requirement needs to keep its
// target releases and target cycles in step. The releases subsystem owns
// cycles and installs the service; until it does, the requirement has
// none and a change of its targets that needs one fails.
#include <memory>

#include "client/core/link/server_link.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

class IReqCycleReleases {
 public:
  virtual ~IReqCycleReleases() = default;
  // The release of the cycle; a failure when the cycle is not known.
  virtual HRESULT ReleaseOfCycle(const CRemApiLinkXPtr& link, LONG cycleId, LONG& releaseId) = 0;
};

// The installed service (null: none); Set replaces it for every project.
std::shared_ptr<IReqCycleReleases> ReqCycleReleases();
void SetReqCycleReleases(std::shared_ptr<IReqCycleReleases> service);
