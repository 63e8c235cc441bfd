// The factory's side of its grouping managers: the grouped list, whose
// answer reader builds the groups through the manager's grouping context,
// and the manager made over the factory.
#include "client/framework/factory/factory_grouping_source.h"

#include <mutex>
#include <utility>
#include <vector>

#include "client/framework/factory/base_factory.h"
#include "client/framework/grouping/grouping_context.h"
#include "client/framework/grouping/grouping_manager.h"
#include "platform/com/com_ptr.h"

namespace {

// The factory's answer reader hands each record that opens a group to the
// manager's grouping context. The place of a group's first entity runs
// from 1 over the whole answer, so one reader serves one answer.
class CGroupingContextReader final : public IGroupingItemReader {
 public:
  explicit CGroupingContextReader(IGroupingContext* context) : context_(context) {}

  HRESULT ReadGroup(CFrec& answer, const std::map<LONG, CBstr>& groupingFields, IDispatch** item,
                    bool& more) override {
    std::vector<CBstr> columns;
    columns.reserve(groupingFields.size());
    for (const auto& [level, column] : groupingFields) columns.push_back(column);
    return context_->ReadGroup(answer, columns, &nextItemIndex_, item, &more);
  }

 private:
  IGroupingContext* context_;
  LONG nextItemIndex_ = 1;
};

}  // namespace

void CFactoryGroupingSource::Detach() {
  const std::unique_lock guard(lock_);
  factory_ = nullptr;
}

HRESULT CFactoryGroupingSource::NewListInternal(const CBstr& filterText, IUnknown* grouping, IList** list) {
  const std::shared_lock guard(lock_);
  if (!factory_) return E_UNEXPECTED;
  const HRESULT hr = factory_->NewListInternal(filterText, grouping, list);
  RefPtr<CProjectData> project;
  ULONG linkId = 0;
  CBstr table;
  CBstr keyText;
  factory_->GetListCacheScope(project, linkId, table, keyText);
  const std::lock_guard scope(scopeLock_);
  project_ = std::move(project);
  linkId_ = linkId;
  table_ = std::move(table);
  listKeyText_ = std::move(keyText);
  return hr;
}

HRESULT CFactoryGroupingSource::GetCachedList(const CBstr& filterText, IList** list) {
  if (list) *list = nullptr;
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->GetCachedList(filterText, list) : E_UNEXPECTED;
}

HRESULT CFactoryGroupingSource::RemoveCachedList(const CBstr& filterText) {
  const std::shared_lock guard(lock_);
  if (factory_) return factory_->RemoveCachedList(filterText);
  // As the factory removes one of its lists (CBaseFactory::ListKey). The
  // scope is copied out first: the project store's lock is never taken
  // under the scope's leaf lock.
  RefPtr<CProjectData> project;
  ULONG linkId = 0;
  CBstr key;
  CBstr table;
  {
    const std::lock_guard scope(scopeLock_);
    project = project_;
    linkId = linkId_;
    table = table_;
    key = listKeyText_ + u"~~" + filterText;
  }
  if (project) project->RemoveCachedLists(linkId, table, key, 0);
  return S_OK;
}

HRESULT CBaseFactory::GetGroupingManager(IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  VARIANT_BOOL supported = VARIANT_FALSE;
  GetGroupingSupported(&supported);
  if (supported != VARIANT_TRUE) return E_NOTIMPL;
  const qv::sys::CriticalSectionLock guard(lock_);
  return CreateGroupingManager(groupingSource_, manager);
}

HRESULT CBaseFactory::ListThroughGrouping(NewListText& request, IUnknown* grouping, IList** list) {
  CComPtr<IGroupingContext> context;
  if (FAILED(grouping->QueryInterface(IGroupingContext::kIid, reinterpret_cast<void**>(&context))) || !context) {
    return E_NOINTERFACE;
  }
  CGroupingContextReader reader(context.get());
  return FetchListOfItems(request, &reader, list);
}
