#pragma once
// One user group of the project (class CustomizationUsersGroup). Its
// membership lives in the users' masks: AddUser, RemoveUser and Deleted
// change users, which carry their own change marks. A group made on the
// client has a negative ID until the commit and the reload that follows.
//
// The group's fields are read and changed under its own leaf lock, let go
// before any other object (the collections, users, actions) is called.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization.h"
#include "client/idl/customization_users.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::customization {

// What a group is built from: a row of the section, or AddGroup.
struct GroupFields {
  CBstr name;
  LONG id = 0;
  CBstr hideFilter;
  bool isSystem = false;
  bool isTemplate = false;
};

class CCustomizationUsersGroup;
// A reference to a group object, through the class that answers IUnknown.
using GroupRef = CComPtr<CComObject<CCustomizationUsersGroup>>;

class [[gnu::visibility("hidden")]] CCustomizationUsersGroup : public CComObjectRootEx<CComMultiThreadModel>,
                                 public CComCoClass<CCustomizationUsersGroup, &CLSID_CustomizationUsersGroup>,
                                 public ISupportErrorInfoImpl<&IID_ICustomizationUsersGroup3>,
                                 public IDispatchImpl<ICustomizationUsersGroup3> {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationUsersGroup)
    QV_INTERFACE(ICustomizationUsersGroup3)
    QV_INTERFACE_AS(ICustomizationUsersGroup2, ICustomizationUsersGroup3)
    QV_INTERFACE_AS(ICustomizationUsersGroup, ICustomizationUsersGroup3)
    QV_INTERFACE_AS(IDispatch, ICustomizationUsersGroup3)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  static HRESULT Create(const GroupFields& fields, const CRemApiLinkXPtr& link, std::weak_ptr<CCustomization> owner,
                        GroupRef& group);

  LONG Id() const;
  CBstr GroupName() const;
  bool IsUpdated() const;
  // The change record of the commit, closed into `changes`.
  void WriteChange(CFrec& changes) const;
  void SetSourceGroup(const CBstr& source);

  // ---- ICustomizationUsersGroup
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Is_System(VARIANT_BOOL* pVal) override;
  HRESULT AddUser(VARIANT User) override;
  HRESULT RemoveUser(VARIANT User) override;
  HRESULT UsersList(IList** pVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  // ---- ICustomizationUsersGroup2
  HRESULT get_IsSystem(VARIANT_BOOL* pVal) override;
  HRESULT get_HideFilter(BSTR FilterType, BSTR* pVal) override;
  HRESULT put_HideFilter(BSTR FilterType, BSTR newVal) override;
  // ---- ICustomizationUsersGroup3
  HRESULT get_IsTemplate(VARIANT_BOOL* pVal) override;
  HRESULT get_SourceGroupName(BSTR* pVal) override;
  HRESULT put_SourceGroupName(BSTR newVal) override;

 private:
  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailCaught() const;
  // Adds (true) or removes the user an argument names.
  HRESULT ChangeMember(const VARIANT& user, bool add);
  HRESULT Members(IList** members);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "customization user group"};
  GroupFields fields_;
  CBstr sourceGroupName_;
  bool updated_ = false;
  bool deleted_ = false;
  CRemApiLinkXPtr link_;
  std::weak_ptr<CCustomization> owner_;
};

}  // namespace qv::customization
