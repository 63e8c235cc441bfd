#pragma once
// What a factory's filters hold of it. A filter may outlive its factory (a
// script keeps the filter after the factory went): the filter then holds
// this source, which the factory detaches when it goes, so that later
// calls fail cleanly instead of reaching a destroyed factory.
//
// Lock order: the source's lock is taken before the factory's. Calls hold
// it shared while the factory runs; the factory's destruction takes it
// exclusively, so it waits for calls under way. No call through the source
// comes back into the same source.
#include <shared_mutex>

#include "client/framework/filter_objects/filter_sources.h"
#include "platform/locks/ranked.h"

class CBaseFactory;

class CFactoryFilterSource final : public IFilterFactory {
 public:
  explicit CFactoryFilterSource(CBaseFactory& factory) : factory_(&factory) {}

  // The factory goes: every later call fails with E_UNEXPECTED.
  void Detach();

  HRESULT NewList(const CBstr& filterText, IList** list) override;
  HRESULT RefreshList(IList* list) override;
  HRESULT Fields(IList** fields) override;
  HRESULT NewFilter(IDispatch** filter) override;
  HRESULT EntityTypes(ISupportEntityTypes** types) override;

 private:
  qv::locks::SharedMutex lock_{qv::locks::Rank::kFactorySource, "factory filter hold"};
  CBaseFactory* factory_;
};
