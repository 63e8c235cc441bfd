#pragma once
// ActionPermission: whether the connected user may perform a user action of
// the project, optionally on an entity whose owner matters, and which kind
// of permission a user has for an action. Made by the connection for each
// request; keeps a copy of the connection's link and a reference to it.
#include "client/core/permissions/action_permission_owner.h"
#include "client/core/link/server_link.h"
#include "client/idl/permissions.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CProjectData;

class CActionPermission : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CActionPermission, &CLSID_ActionPermission>,
                          public IDispatchImpl<IActionPermission2>,
                          public ISupportErrorInfoImpl<&IID_IActionPermission> {
 public:
  QV_INTERFACE_MAP_BEGIN(CActionPermission)
    QV_INTERFACE(IActionPermission2)
    QV_INTERFACE_AS(IActionPermission, IActionPermission2)
    QV_INTERFACE_AS(IDispatch, IActionPermission2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // owner: the connection's face for this object; connection: the
  // connection's object, held while this object lives.
  void Initialize(const CRemApiLinkXPtr& link, IActionPermissionOwner* owner, IUnknown* connection);

  // identity: the action name (a text); target: an entity (its owner
  // matters), an owner's user name, or anything else (no owner).
  HRESULT get_ActionEnabled(VARIANT identity, VARIANT target, VARIANT_BOOL* enabled) override;
  HRESULT get_ActionPermissionType(BSTR actionName, BSTR userName, LONG* type) override;

  // Whether one of the logged-in user's groups may modify the field beyond
  // the items its members own. A failing customization call on the way
  // answers false; only a missing project store is an error (5010).
  HRESULT CanModifyFieldNotOwnerOnly(const CBstr& entityName, const CBstr& fieldName, bool* allowed);

 private:
  // The owner's user name of a target; S_FALSE when the target names none.
  HRESULT TargetOwner(const VARIANT& target, CProjectData& data, CBstr& owner);

  CRemApiLinkXPtr link_;
  IActionPermissionOwner* owner_ = nullptr;
  CComPtr<IUnknown> connection_;
};
