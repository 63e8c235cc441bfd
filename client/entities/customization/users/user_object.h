#pragma once
// One user of the project (class CustomizationUser): contact properties,
// the group mask (bit n for group n), the marks of the commit and, for the
// current user alone, a new password.
//
// The password never goes back out through IDispatch: the users section
// reads its scrambled form from the object itself for the change record.
// While the object holds it, its clear text and its scrambled form are
// registered with the log masker; ForgetPassword (the reload after the
// commit drops the users) forgets both.
//
// The fields are read and changed under the user's own leaf lock, let go
// before a group is looked up.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization.h"
#include "client/idl/customization_users.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"
#include "shared/log/log_secrets.h"

namespace qv::customization {

// What a user is built from: a row of the section, or AddUser.
struct UserFields {
  CBstr name;
  CBstr address;
  CBstr email;
  CBstr fullName;
  CBstr phone;
  CBstr domainAuthentication;
  CBstr mask{u"0"};
  bool isActive = true;
  CBstr expirationDate;
};

class CCustomizationUser;
// A reference to a user object, through the class that answers IUnknown.
using UserRef = CComPtr<CComObject<CCustomizationUser>>;

class [[gnu::visibility("hidden")]] CCustomizationUser : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CCustomizationUser, &CLSID_CustomizationUser>,
                           public ISupportErrorInfoImpl<&IID_ICustomizationUser2>,
                           public IDispatchImpl<ICustomizationUser2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationUser)
    QV_INTERFACE(ICustomizationUser2)
    QV_INTERFACE_AS(IDispatch, ICustomizationUser2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(const UserFields& fields, const CRemApiLinkXPtr& link, std::weak_ptr<CCustomization> owner,
                        UserRef& user);
  ~CCustomizationUser();

  CBstr UserName() const;
  CBstr Mask() const;
  bool IsUpdated() const;
  bool IsDeleted() const;
  // The change record of the commit (the groups' names from the groups
  // section), closed into `changes`.
  void WriteChange(CFrec& changes) const;
  void ForgetPassword();
  // Forgets the password when it is still the one a commit sent (in its
  // scrambled form); one put since then stays.
  void ForgetSentPassword(const CBstr& sentScrambled);

  // ---- ICustomizationUser2
  HRESULT get_Address(BSTR* pVal) override;
  HRESULT put_Address(BSTR newVal) override;
  HRESULT get_Email(BSTR* pVal) override;
  HRESULT put_Email(BSTR newVal) override;
  HRESULT get_FullName(BSTR* pVal) override;
  HRESULT put_FullName(BSTR newVal) override;
  HRESULT get_Phone(BSTR* pVal) override;
  HRESULT put_Phone(BSTR newVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT RemoveFromGroup(VARIANT Group) override;
  HRESULT AddToGroup(VARIANT Group) override;
  HRESULT get_In_Group(VARIANT GroupName, VARIANT_BOOL* pVal) override;
  HRESULT put_In_Group(VARIANT GroupName, VARIANT_BOOL newVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT GroupsList(IList** pVal) override;
  HRESULT put_Password(BSTR newVal) override;
  HRESULT get_InGroup(VARIANT GroupName, VARIANT_BOOL* pVal) override;
  HRESULT put_InGroup(VARIANT GroupName, VARIANT_BOOL newVal) override;
  HRESULT get_DomainAuthentication(BSTR* pVal) override;
  HRESULT put_DomainAuthentication(BSTR newVal) override;
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;
  HRESULT get_ExpirationDate(BSTR* pVal) override;

 private:
  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailCaught() const;
  HRESULT GetText(CBstr UserFields::*field, BSTR* out) const;
  // The setters' checks (another user's properties, a deleted user), then
  // the change.
  HRESULT PutText(CBstr UserFields::*field, BSTR value);
  HRESULT ChangeGroup(const VARIANT& group, bool add);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "customization user"};
  UserFields fields_;
  bool updated_ = false;
  bool deleted_ = false;
  bool passwordChanged_ = false;
  // Only the scrambled form the change record sends is kept.
  CBstr scrambled_;
  qv::shared::LogSecrets secrets_;
  CRemApiLinkXPtr link_;
  std::weak_ptr<CCustomization> owner_;
};

}  // namespace qv::customization
