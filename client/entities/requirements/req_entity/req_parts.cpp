/*
 * Holds one shared pointer for each of the four requirement parts in a single slot, behind one
 * lock. The setters all go through Put and the getters through Get, which pick the part by member
 * pointer. A getter returns null until a part is installed, so callers must check.
 */
#include "client/entities/requirements/req_entity/req_parts.h"

#include <mutex>
#include <utility>

#include "platform/locks/ranked.h"

namespace qv::requirements {
namespace {

// The lock has the leaf rank: no other lock is to be taken while it is held.
struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "requirement parts"};
  std::shared_ptr<IReqCoverPart> cover;
  std::shared_ptr<IReqCoveragePart> coverage;
  std::shared_ptr<IReqContentPart> content;
  std::shared_ptr<IReqTraceabilityPart> traceability;
};

// Function-local: a module's load-time constructors may install a part
// before namespace-scope objects are built.
Installed& Slot() {
  // Never deleted, so the slot still works while other static objects are being destroyed.
  static Installed* const slot = new Installed;
  return *slot;
}

template <class Part>
void Put(std::shared_ptr<Part> Installed::*member, std::shared_ptr<Part> part) {
  Installed& slot = Slot();
  std::shared_ptr<Part> old;
  {
    const std::lock_guard guard(slot.lock);
    old = std::exchange(slot.*member, std::move(part));
  }
  // The part let go goes outside the leaf lock.
}

template <class Part>
std::shared_ptr<Part> Get(std::shared_ptr<Part> Installed::*member) {
  Installed& slot = Slot();
  const std::lock_guard guard(slot.lock);
  // The copy is made under the lock and keeps the part alive for the caller, even if another is
  // installed meanwhile.
  return slot.*member;
}

}  // namespace

void SetReqCoverPart(std::shared_ptr<IReqCoverPart> part) { Put(&Installed::cover, std::move(part)); }
std::shared_ptr<IReqCoverPart> ReqCoverPart() { return Get(&Installed::cover); }
void SetReqCoveragePart(std::shared_ptr<IReqCoveragePart> part) { Put(&Installed::coverage, std::move(part)); }
std::shared_ptr<IReqCoveragePart> ReqCoveragePart() { return Get(&Installed::coverage); }
void SetReqContentPart(std::shared_ptr<IReqContentPart> part) { Put(&Installed::content, std::move(part)); }
std::shared_ptr<IReqContentPart> ReqContentPart() { return Get(&Installed::content); }
void SetReqTraceabilityPart(std::shared_ptr<IReqTraceabilityPart> part) {
  Put(&Installed::traceability, std::move(part));
}
std::shared_ptr<IReqTraceabilityPart> ReqTraceabilityPart() { return Get(&Installed::traceability); }

}  // namespace qv::requirements
