#pragma once
// What a factory's lists hold of it: the objects of their keys, the keys
// of their filter again, their fields and the drop of the factory's cached
// lists after a post. A list may outlive its factory (the project's list
// cache or a script keeps it): it then holds this source, which the
// factory detaches when it goes, so that later calls fail cleanly with
// E_UNEXPECTED instead of reaching a destroyed factory.
//
// Lock order: the source's lock is taken before the factory's, shared by
// each call and exclusively by the factory's destruction. A list calls it
// with no lock of its own held.
#include <shared_mutex>

#include "client/core/factories/factory_list_items.h"
#include "platform/locks/ranked.h"

class CBaseFactory;

class CFactoryListSource final : public IFactoryListItemSource {
 public:
  explicit CFactoryListSource(CBaseFactory& factory) : factory_(&factory) {}

  void Detach();

  // The keys of a filter straight from the server (FetchItemArray).
  HRESULT FetchIds(const CBstr& text, VARIANT* ids) override;
  HRESULT FetchItem(const VARIANT& id, IDispatch** item) override;
  // The entity of the key at the position is told its neighbours' keys, so
  // that its first read fetches their page with it.
  void PlaceItem(IDispatch* item, IListKeys& ids, std::size_t position) override;
  // The factory's cached lists of the text go ("[empty]": all of them).
  HRESULT Post(const CBstr& text) override;
  HRESULT GetFields(IList** fields) override;

 private:
  qv::locks::SharedMutex lock_{qv::locks::Rank::kFactorySource, "factory list hold"};
  CBaseFactory* factory_;
};
