#pragma once
// A read-only description of a project user (class ProjectUser), built
// from one record of a server answer: the users of a policy status.
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/customization_users.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::customization {

class [[gnu::visibility("hidden")]] CProjectUser : public CComObjectRootEx<CComMultiThreadModel>,
                                                   public CComCoClass<CProjectUser, &CLSID_ProjectUser>,
                                                   public ISupportErrorInfoImpl<&IID_IProjectUser>,
                                                   public IDispatchImpl<IProjectUser> {
 public:
  QV_INTERFACE_MAP_BEGIN(CProjectUser)
    QV_INTERFACE(IProjectUser)
    QV_INTERFACE_AS(IDispatch, IProjectUser)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new user read from USER_ID, USER_NAME, FULL_NAME, DESCRIPTION, EMAIL
  // and IS_ADMIN (yes when it begins with Y or y).
  static HRESULT Create(const CFrec& record, CComPtr<IProjectUser>& user);

  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_UserName(BSTR* pVal) override;
  HRESULT get_FullName(BSTR* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT get_Email(BSTR* pVal) override;
  HRESULT get_IsAdmin(VARIANT_BOOL* pVal) override;

 private:
  // Set once, before the object is handed out.
  LONG id_ = -1;
  CBstr userName_;
  CBstr fullName_;
  CBstr description_;
  CBstr email_;
  bool isAdmin_ = false;
};

}  // namespace qv::customization
