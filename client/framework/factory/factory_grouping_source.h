#pragma once
// What a factory's grouping managers hold of it. A manager may outlive its
// factory (a script keeps the manager after the factory went): it then
// holds this source, which the factory detaches when it goes, so that later
// calls fail cleanly instead of reaching a destroyed factory.
//
// Lock order: a grouping manager's lock, then the source's, then the
// factory's. Calls hold the source's lock shared while the factory runs;
// the factory's destruction takes it exclusively, so it waits for calls
// under way.
#include <mutex>
#include <shared_mutex>

#include "client/core/project/project_data.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "client/framework/grouping/grouping_factory.h"
#include "platform/locks/ranked.h"

class CBaseFactory;

class CFactoryGroupingSource final : public IGroupingFactory {
 public:
  explicit CFactoryGroupingSource(CBaseFactory& factory) : factory_(&factory) {}

  // The factory goes: every later call fails with E_UNEXPECTED, but for
  // the removal of a cached list, which a manager that outlived its
  // factory still owes the project's list cache: it goes from where the
  // factory kept the lists the manager had made.
  void Detach();

  HRESULT NewListInternal(const CBstr& filterText, IUnknown* grouping, IList** list) override;
  HRESULT GetCachedList(const CBstr& filterText, IList** list) override;
  HRESULT RemoveCachedList(const CBstr& filterText) override;

 private:
  qv::locks::SharedMutex lock_{qv::locks::Rank::kFactorySource, "factory grouping hold"};
  CBaseFactory* factory_;
  // Where the factory kept the last grouped list made through here: its
  // project, link id, table and the text its lists' keys begin with.
  qv::locks::Mutex scopeLock_{qv::locks::Rank::kLeaf, "factory grouping list scope"};
  RefPtr<CProjectData> project_;
  ULONG linkId_ = 0;
  CBstr table_;
  CBstr listKeyText_;
};
