#pragma once
// ProjectDescriptor: one project a user can see, as the server described
// it at login or when the project was opened. Set once, then read only.
#include "client/core/text/cbstr.h"
#include "client/idl/project_descriptor.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"

class CFrec;

class CProjectDescriptor : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CProjectDescriptor, &CLSID_ProjectDescriptor>,
                           public IDispatchImpl<IProjectDescriptor2>,
                           public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CProjectDescriptor)
    QV_INTERFACE(IProjectDescriptor2)
    QV_INTERFACE_AS(IProjectDescriptor, IProjectDescriptor2)
    QV_INTERFACE_AS(IDispatch, IProjectDescriptor2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  void Initialize(const CBstr& uid, const CBstr& domain, const CBstr& name, const CBstr& type,
                  VARIANT_BOOL isTemplate, VARIANT_BOOL isUnicode, VARIANT_BOOL canLogin);

  // A new descriptor of the items PROJECT_UID, DOMAIN_NAME, PROJECT_NAME,
  // PROJECT_TYPE, IS_TEMPLATE and PR_IS_UNICODE of a record; the login
  // right from CAN_LOGIN, or the given one when `canLogin` is set.
  static HRESULT FromRecord(const CFrec& record, const VARIANT_BOOL* canLogin, IDispatch** descriptor);

  HRESULT get_UId(BSTR* pVal) override;
  HRESULT get_DomainName(BSTR* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Type(BSTR* pVal) override;
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_IsUnicode(VARIANT_BOOL* pVal) override;
  HRESULT get_CanLogin(VARIANT_BOOL* pVal) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  static HRESULT Text(const CBstr& value, BSTR* out);
  static HRESULT Flag(VARIANT_BOOL value, VARIANT_BOOL* out);

  CBstr uid_, domain_, name_, type_;
  VARIANT_BOOL isTemplate_ = VARIANT_FALSE;
  VARIANT_BOOL isUnicode_ = VARIANT_FALSE;
  VARIANT_BOOL canLogin_ = VARIANT_FALSE;
};
