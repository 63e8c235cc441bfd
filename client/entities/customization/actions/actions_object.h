#pragma once
// CCustomizationActionsObject (class "CustomizationActions"): the
// automation face of the actions section, over the section's map.
#include <memory>

#include "client/entities/customization/actions/customization_actions.h"
#include "client/idl/customization_actions.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CCustomizationActionsObject : public CComObjectRootEx<CComMultiThreadModel>,
                                    public CComCoClass<CCustomizationActionsObject, &CLSID_CustomizationActions>,
                                    public IDispatchImpl<ICustomizationActions>,
                                    public ISupportErrorInfoImpl<&IID_ICustomizationActions> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationActionsObject)
    QV_INTERFACE(ICustomizationActions)
    QV_INTERFACE_AS(IDispatch, ICustomizationActions)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(std::shared_ptr<qv::customization::ActionMap> actions, IDispatch** object);

  HRESULT get_Actions(IList** pVal) override;
  // 1002 "The specified action does not exist." for an unknown name.
  HRESULT get_Action(BSTR name, IDispatch** pVal) override;

 private:
  std::shared_ptr<qv::customization::ActionMap> actions_;
};
