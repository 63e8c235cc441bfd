#pragma once
// CBaselineItem: one baseline that holds an entity: the entity's baselined
// key (domain, project, table, id, baseline id), the server link and the
// baseline's id. Filled once when made and only read after, so it takes
// no lock.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/libraries.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CBaselineItem : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CBaselineItem, &CLSID_BaselineItem>,
                      public IDispatchImpl<IBaselineItem> {
 public:
  QV_INTERFACE_MAP_BEGIN(CBaselineItem)
    QV_INTERFACE(IBaselineItem)
    QV_INTERFACE_AS(IDispatch, IBaselineItem)
  QV_INTERFACE_MAP_END()

  // A new item of the key text (a baselined key), as IDispatch.
  static HRESULT Create(const CBstr& keyText, const CRemApiLinkXPtr& link, LONG baselineId, IDispatch** item);

  // The connection's baseline factory's item of the baseline id.
  HRESULT get_Baseline(IBaseline** pVal) override;
  // The entity as the baseline holds it: the item of the baselined key
  // through the factory of its table, so that its reads name the baseline.
  HRESULT get_Entity(IDispatch** pVal) override;

 private:
  CBstr keyText_;
  CRemApiLinkXPtr link_;
  LONG baselineId_ = 0;
};
