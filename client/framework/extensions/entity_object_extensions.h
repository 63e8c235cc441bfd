#pragma once
// The extension objects of an extensible entity object (requirements 7,
// tests 10, test sets 11, test instances 12): made from the classes the
// project's extensions offer the entities of the kind and told how the
// entity was made (virtual, new, under a virtual owner, its id), once, as
// the entity is set up. The entity object is no component object, so they
// are made on their own rather than aggregated into it; they live as long
// as the entity.
#include <mutex>
#include <vector>

#include "client/framework/extensions/extensions_aggregator.h"
#include "platform/locks/ranked.h"

class CEntityObjectExtensions {
 public:
  // Loads and initialises the extension objects the first time; later
  // calls change nothing. Without a loaded registry the entity has none.
  void Initialize(CRemApiLinkXPtr& link, LONG kind, bool isVirtual, bool isNew, bool hasVirtualFather,
                  const VARIANT& id);

  // The objects in the order they were made; none before the first
  // Initialize has made them.
  std::vector<CComPtr<IUnknown>> Extensions();
  // The entity is no component object: nothing to reach a host through.
  IUnknown* GetControllingUnknown() { return aggregator_.GetControllingUnknown(); }

 private:
  class Aggregator final : public EntityBaseExtensionsAggregator {
   public:
    IUnknown* GetControllingUnknown() override { return nullptr; }
  };

  // Guards the flag and the list handed out: the objects are made and
  // told outside it, since an extension may call back into its entity
  // while it is told.
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "entity extensions"};
  bool loaded_ = false;
  // The aggregator's list once made, for readers on any thread.
  std::vector<CComPtr<IUnknown>> made_;
  Aggregator aggregator_;
};
