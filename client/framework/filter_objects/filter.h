#pragma once
// The two filter classes: CFilter, which every factory hands out, and
// CHierarchyFilter, which the factories of tree-shaped entities hand out
// instead, with the keep-hierarchical switch. Neither is created by
// clients: factories and history objects make them with the functions of
// filter_create.h.
#include "client/framework/filter_objects/base_filter_impl.h"

class CFilter : public CBaseFilterImpl<IQvFilter2, CFilterState> {
 public:
  QV_INTERFACE_MAP_BEGIN(CFilter)
    QV_INTERFACE_AS(IQvFilter, IQvFilter2)
    QV_INTERFACE(IQvFilter2)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(ISupportEntityTypes)
    QV_INTERFACE(_IQvFilterInternal)
    QV_INTERFACE(_IQvFilterInternal2)
    QV_INTERFACE_AS(_IDateConverter, _IDateConverter2)
    QV_INTERFACE(_IDateConverter2)
    QV_INTERFACE(ISupportFetchLimit)
    QV_INTERFACE(_ISupportDataLimit)
    QV_INTERFACE(_ISupportForceRefresh)
  QV_INTERFACE_MAP_END()
};

class CHierarchyFilter : public CBaseFilterImpl<IHierarchyFilter, CHierarchyFilterState> {
 public:
  QV_INTERFACE_MAP_BEGIN(CHierarchyFilter)
    QV_INTERFACE(IHierarchyFilter)
    QV_INTERFACE_AS(IQvFilter2, IHierarchyFilter)
    QV_INTERFACE_AS(IQvFilter, IHierarchyFilter)
    QV_INTERFACE(ISupportEntityTypes)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(_IQvFilterInternal)
    QV_INTERFACE(_IQvFilterInternal2)
    QV_INTERFACE_AS(_IDateConverter, _IDateConverter2)
    QV_INTERFACE(_IDateConverter2)
    QV_INTERFACE(ISupportFetchLimit)
    QV_INTERFACE(_ISupportDataLimit)
    QV_INTERFACE(_ISupportForceRefresh)
  QV_INTERFACE_MAP_END()

  // ---- IHierarchyFilter -----------------------------------------------------
  // Neither drops the cached list.
  HRESULT get_KeepHierarchical(VARIANT_BOOL* pVal) override;
  // Only VARIANT_TRUE turns the switch on.
  HRESULT put_KeepHierarchical(VARIANT_BOOL newVal) override;
};
