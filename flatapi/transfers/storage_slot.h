#pragma once
// The one file transfer the load and save exports allow at a time for the
// whole process (StorageObject): a load or save claims the slot before it
// asks the object model for anything, holds the storage of its transfer
// while it runs, and the slot is idle again when the transfer has ended
// (at once for a synchronous one; for a background one when the host has
// followed it to its end or stopped it). A second transfer meanwhile is
// refused, so a host never loses track of the first one.
//
// Hosts may call from several threads: the claim is one step under a leaf
// lock, so two callers can never both take the slot.
#include <functional>

#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

class StorageSlot {
 public:
  static StorageSlot& Instance();

  // Takes the idle slot; false (and nothing changed) when it is busy.
  bool Claim();
  // The storage of the claimed transfer.
  void Hold(IDispatch* storage);
  // Whether a transfer holds the slot.
  bool Busy() const;
  // The storage of the transfer in progress, or null.
  CComPtr<IDispatch> Storage() const;
  // What the held transfer must have done once its storage reports the
  // end (a storage reports a load of a file the server does not have as
  // done): run by whoever follows the transfer to its end; a throw is the
  // transfer's failure. Let go with the slot.
  using EndCheck = std::function<void()>;
  void CheckAtEnd(EndCheck check);
  // The check of the transfer of `storage`, or an empty one.
  EndCheck EndCheckOf(IDispatch* storage) const;
  // The transfer ended: the slot idle, its storage let go (outside the
  // lock: the last reference may end the object model's transfer).
  void End();
  // The same for the transfer of `storage` only: when two hosts' threads
  // both saw that transfer end, the later must not end the next one.
  void EndTransferOf(IDispatch* storage);

 private:
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "flat API storage slot"};
  bool claimed_ = false;           // under mutex_
  CComPtr<IDispatch> storage_;     // under mutex_
  EndCheck endCheck_;              // under mutex_
};

// A claim for the length of one export: ended when it goes, unless the
// export started a background transfer and keeps it.
class SlotClaim {
 public:
  SlotClaim() : claimed_(StorageSlot::Instance().Claim()) {}
  ~SlotClaim() {
    if (claimed_ && !kept_) StorageSlot::Instance().End();
  }
  SlotClaim(const SlotClaim&) = delete;
  SlotClaim& operator=(const SlotClaim&) = delete;

  bool Claimed() const { return claimed_; }
  // The background transfer goes on after the export returns.
  void Keep() { kept_ = true; }

 private:
  bool claimed_;
  bool kept_ = false;
};

}  // namespace qv::flatapi
