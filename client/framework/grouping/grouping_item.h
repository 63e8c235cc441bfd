#pragma once
// CGroupingItem ("GroupingItem"): one group of a grouped list. It carries
// the column and the value its entities share and either the groups of the
// next column or, in the last column, how many entities it has and where
// they start in the manager's list of grouped entities. Items are made
// only while a grouped answer is read and never change after that, apart
// from the list of entities built on first request.
#include <memory>
#include <mutex>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/framework/grouping/grouping_manager_link.h"
#include "client/idl/grouping.h"
#include "client/idl/list.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CGroupingItem : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CGroupingItem, &CLSID_GroupingItem>,
                      public IDispatchImpl<IGroupingItem>,
                      public ISupportErrorInfoImpl<&IID_IGroupingItem>,
                      public ISupportTotalCount,
                      public _IGroupingItemInternal {
 public:
  static constexpr bool kAggregatable = false;

  QV_INTERFACE_MAP_BEGIN(CGroupingItem)
    QV_INTERFACE(IGroupingItem)
    QV_INTERFACE_AS(IDispatch, IGroupingItem)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(ISupportTotalCount)
    QV_INTERFACE(_IGroupingItemInternal)
  QV_INTERFACE_MAP_END()

  // Makes the group whose first record `answer` stands at, in column
  // `level`, and reads its records (those of its sub-groups included).
  // `parent` is the enclosing group, null at the top. `nextItemIndex` is
  // the place of the group's first entity and is moved past them.
  // `recordsRemain` says whether a record not yet read follows the group.
  static HRESULT Read(std::shared_ptr<GroupingManagerLink> manager, CFrec& answer,
                      const std::vector<CBstr>& columns, std::size_t level, const CGroupingItem* parent,
                      LONG& nextItemIndex, CComPtr<IGroupingItem>& item, bool& recordsRemain);

  HRESULT get_FieldName(BSTR* pVal) override;
  HRESULT get_FieldValue(BSTR* pVal) override;
  HRESULT get_ItemCount(LONG* pVal) override;
  // The group's entities out of the manager's list, with the group's total
  // as the list's total; built once, the same list after that.
  HRESULT get_ItemList(IList** pVal) override;
  // A new list of the sub-groups on every call; none in the last column.
  HRESULT get_GroupList(IList** pVal) override;

  // The server's count of the group's entities, else ItemCount.
  HRESULT get_TotalCount(LONG* count) override;
  HRESULT get_FirstItemIndex(LONG* pVal) override;

 private:
  // Whether the record belongs to this group's enclosing groups: each
  // one's column has its value there (letter case ignored; both empty
  // counts as equal).
  bool InAncestors(const CFrec& record) const;
  HRESULT ReadSubGroups(CFrec& answer, const std::vector<CBstr>& columns, std::size_t level,
                        LONG& nextItemIndex, bool& recordsRemain);

  std::shared_ptr<GroupingManagerLink> manager_;
  CBstr fieldName_;
  CBstr fieldValue_;
  LONG itemCount_ = 0;
  LONG firstItemIndex_ = 1;
  LONG totalCount_ = -1;
  bool deepest_ = true;
  std::vector<CComPtr<IGroupingItem>> subGroups_;
  // Only while the item reads its records.
  const CGroupingItem* parent_ = nullptr;

  qv::locks::Mutex itemListLock_{qv::locks::Rank::kGroup, "group"};
  CComPtr<IList> itemList_;
};
