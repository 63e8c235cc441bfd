#pragma once
// What the lists collection, its lists and their nodes share: one lock for
// the whole collection (a node's members change its father, siblings and
// list together, so a lock per object would have to be taken in tree
// order), the collection's temporary numbers and the way back to the
// collection for the site's name settings.
//
// The lock ranks as a customization section: it is taken under the
// customization's lock by the load and, alone, by every member a client
// calls. Nothing under it calls the server or takes the customization's
// lock or a section gate.
#include <atomic>
#include <cstdint>

#include "platform/automation/types.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

class CCustomizationLists;

struct ListsContext {
  qv::locks::RecursiveMutex lock{qv::locks::Rank::kCustomizationSection, "customization lists"};
  // The collection, while it lives; cleared by its destructor.
  CCustomizationLists* owner = nullptr;

  // Numbers for nodes the server has not seen yet: -2, -3, ... The counter
  // belongs to the collection (one per project customization) and never
  // goes back, so no two new nodes of the collection ever share a number,
  // whoever else connects or disconnects.
  LONG NextTemporaryNumber() { return lastTemporary_.fetch_sub(1) - 1; }

  // The collection's change clock, under the lock: every change of a node
  // takes the next tick, and a change text is read at the tick it was
  // read at. A commit that let the lock go while its text was on the wire
  // then cleans only what changed up to that tick; later edits stay
  // marked for the next commit.
  std::uint64_t NextChange() { return ++lastChange_; }
  std::uint64_t LastChange() const { return lastChange_; }

 private:
  std::uint64_t lastChange_ = 0;
  std::atomic<LONG> lastTemporary_{-1};
};

}  // namespace qv::customization
