/*
 * Lets go of the current run first and the caches second, posting through Release or skipping that
 * through Discard.
 */
#include "flatapi/lookups/clean_up.h"

#include "flatapi/caches/api_caches.h"
#include "flatapi/run_book/current_run.h"

namespace qv::flatapi {

void ClearRunBookAndCaches() {
  Tcurr_run::Instance().Release();
  ApiCaches::Instance().DropAll();
}

void DiscardRunBookAndCaches() noexcept {
  Tcurr_run::Instance().Discard();
  ApiCaches::Instance().DropAll();
}

}  // namespace qv::flatapi
