/*
 * Reads a filled status count; an uncounted name gives 0 through find, which inserts nothing.
 */
#include "client/entities/requirements/summary/summary.h"

LONG CQvSummary::StatusCount(const CBstr& status) const {
  const auto found = counts_.find(status);
  return found == counts_.end() ? 0 : found->second;
}

HRESULT CQvSummary::ReadPossibleStatuses(IList** list) const {
  if (!possible_) return E_FAIL;
  return possible_(list);
}
