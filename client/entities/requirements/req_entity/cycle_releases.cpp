/*
 * Holds one service pointer for the whole process, swapped and read atomically; a caller's copy
 * keeps its service alive after a replacement.
 */
#include "client/entities/requirements/req_entity/cycle_releases.h"

#include <atomic>

namespace {

std::shared_ptr<IReqCycleReleases>& Installed() {
  static std::shared_ptr<IReqCycleReleases> service;
  return service;
}

}  // namespace

std::shared_ptr<IReqCycleReleases> ReqCycleReleases() { return std::atomic_load(&Installed()); }

void SetReqCycleReleases(std::shared_ptr<IReqCycleReleases> service) {
  std::atomic_store(&Installed(), std::move(service));
}
