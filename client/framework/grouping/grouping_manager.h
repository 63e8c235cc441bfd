#pragma once
// CGroupingManager ("GroupingManager"): the grouping of one factory's
// lists. A client names columns with a group order and optionally a
// filter; the manager sends one grouped list request through the factory,
// whose answer reader builds the groups (IGroupingContext), and keeps the
// groups and the flat list of grouped entities until the filter or the
// columns change. Factories make it (CreateGroupingManager); clients
// cannot.
//
// Thread safety: every member runs under the manager's lock, which is
// re-entrant, and a refresh calls the factory while holding it. Lock
// order: grouping manager, then factory.
#include <memory>
#include <mutex>

#include "client/core/text/cbstr.h"
#include "client/framework/grouping/grouping_context.h"
#include "client/framework/grouping/grouping_factory.h"
#include "client/framework/grouping/grouping_levels.h"
#include "client/framework/grouping/grouping_manager_link.h"
#include "client/idl/filter.h"
#include "client/idl/grouping.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CGroupingManager : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CGroupingManager, &CLSID_GroupingManager>,
                         public IDispatchImpl<IGroupingManager>,
                         public ISupportErrorInfoImpl<&IID_IGroupingManager>,
                         public IGroupingContext {
 public:
  static constexpr bool kAggregatable = false;

  QV_INTERFACE_MAP_BEGIN(CGroupingManager)
    QV_INTERFACE(IGroupingManager)
    QV_INTERFACE_AS(IDispatch, IGroupingManager)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IGroupingContext)
  QV_INTERFACE_MAP_END()

  CGroupingManager();
  // Drops what the factory's list cache holds of the last grouped request.
  void FinalRelease();

  // Adds a reference unless the last one is already gone.
  bool TryAddRef();

  HRESULT get_Filter(IDispatch** pVal) override;
  // Only a filter object (IQvFilter2), else E_INVALIDARG; drops both lists.
  HRESULT put_Filter(IDispatch* newVal) override;
  // S_FALSE and 0 for a column that is not there.
  HRESULT get_Group(BSTR Name, LONG* pVal) override;
  // Any order; a column below 1 stays but is not grouped by. Drops the
  // groups, not the entities.
  HRESULT put_Group(BSTR Name, LONG newVal) override;
  // S_OK and none without columns; else the groups, asked for first when
  // there are none.
  HRESULT GroupList(IList** pVal) override;
  HRESULT ItemList(IList** pVal) override;
  // Asks again past the factory's list cache.
  HRESULT Refresh() override;
  HRESULT Clear() override;
  HRESULT IsClear(VARIANT_BOOL* pVal) override;
  HRESULT get_Text(BSTR* pVal) override;
  // An empty text clears; a text without "[Grouping]", or garbled after
  // it, is error 5100 and changes nothing. The entities stay; the groups
  // stay only when the text groups by the same columns in the same order.
  HRESULT put_Text(BSTR newVal) override;

  HRESULT ReadGroup(CFrec& answer, const std::vector<CBstr>& columns, LONG* nextItemIndex, IDispatch** item,
                    bool* recordsRemain) override;

  void SetFactory(std::shared_ptr<IGroupingFactory> factory) { factory_ = std::move(factory); }

 private:
  HRESULT RefreshLocked(bool forced);
  void DropLists();

  qv::locks::RecursiveMutex lock_{qv::locks::Rank::kGroupingManager, "grouping manager"};
  std::shared_ptr<IGroupingFactory> factory_;
  std::shared_ptr<GroupingManagerLink> link_;
  GroupingLevels levels_;
  CComPtr<IQvFilter2> filter_;
  CComPtr<IList> groupList_;
  CComPtr<IList> itemList_;
  CBstr requestText_;
};

// A new grouping manager of the factory's lists, as its IDispatch.
HRESULT CreateGroupingManager(std::shared_ptr<IGroupingFactory> factory, IDispatch** manager);
