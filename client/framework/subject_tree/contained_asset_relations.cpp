/*
 * One shared answer function is kept here behind a lock; SetAnswer swaps it, and
 * get_ContainsUsedBy passes it each question together with the object's own two tables.
 */
#include "client/framework/subject_tree/contained_asset_relations.h"

#include <mutex>
#include <utility>
#include "platform/locks/ranked.h"

namespace {

struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "contained asset relations"};
  ContainsUsedByAnswer answer;
};

Installed& Answer() {
  static Installed installed;
  return installed;
}

}  // namespace

void CContainsSupportAssetRelations::SetAnswer(ContainsUsedByAnswer answer) {
  Installed& installed = Answer();
  const std::lock_guard guard(installed.lock);
  installed.answer = std::move(answer);
}

HRESULT CContainsSupportAssetRelations::get_ContainsUsedBy(const CRemApiLinkXPtr& link, const VARIANT& itemKey,
                                                           IDispatch* owner, VARIANT_BOOL* used) const {
  if (!used) return E_POINTER;
  *used = VARIANT_FALSE;
  // A copy is called once the lock is released: the lock is a leaf, and the answer may take locks
  // of its own or call SetAnswer.
  ContainsUsedByAnswer answer;
  {
    Installed& installed = Answer();
    const std::lock_guard guard(installed.lock);
    answer = installed.answer;
  }
  if (!answer) return REGDB_E_CLASSNOTREG;
  return answer(link, containerTable_, containedTable_, itemKey, owner, used);
}
