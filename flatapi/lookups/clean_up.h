#pragma once
// Cache clearing: the current run's page flushed and the run forgotten,
// every cache dropped. A flush that fails raises (before anything is
// dropped), so the host learns that its steps are not on the server and
// the page stays for another flush.
namespace qv::flatapi {

void ClearRunBookAndCaches();
// Unload: the same without posting anything.
void DiscardRunBookAndCaches() noexcept;

}  // namespace qv::flatapi
