#pragma once
// The "Users" section (class CustomizationUsers): the project's users by
// name (letter case ignored), with their groups and marks, written back as
// change records at the commit; beside them the site-wide services that go
// straight to the server (site users, domain users), in users_site.cpp.
//
// The map is read and changed under the section's lock; no user, group or
// other section is called, and no server call made, while it is held.
#include <map>
#include <string>
#include <vector>

#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/users/user_object.h"
#include "client/idl/customization_users.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"
#include "platform/text/case.h"

namespace qv::customization {

class [[gnu::visibility("hidden")]] CCustomizationUsers : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CCustomizationUsers, &CLSID_CustomizationUsers>,
                            public ISupportErrorInfoImpl<&IID_ICustomizationUsers3>,
                            public IDispatchImpl<ICustomizationUsers3>,
                            public CCustomizationSection,
                            public ILoggedInUserSource {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationUsers)
    QV_INTERFACE(ICustomizationUsers3)
    QV_INTERFACE_AS(ICustomizationUsers2, ICustomizationUsers3)
    QV_INTERFACE_AS(ICustomizationUsers, ICustomizationUsers3)
    QV_INTERFACE_AS(IDispatch, ICustomizationUsers3)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CCustomizationUsers();
  // The section as the customization keeps it (its deleter releases).
  static std::shared_ptr<CCustomizationSection> Make();

  // ---- CCustomizationSection
  HRESULT GetChanges(CBstr& changes) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  HRESULT QueryDispatch(IDispatch** object) override;
  // Forgets the passwords the sent text carried; a password put after the
  // text was read stays for the next commit.
  void AfterCommit(const CBstr& sent) override;

  // ---- ILoggedInUserSource
  HRESULT MakeLoggedInUser(const CBstr& text, IDispatch** user) override;
  HRESULT FindUser(const CBstr& name, IDispatch** user) override;

  // ---- ICustomizationUsers
  HRESULT get_User(BSTR Name, IDispatch** pVal) override;
  HRESULT AddUser(BSTR Name, IDispatch** pVal) override;
  HRESULT get_Users(IList** pVal) override;
  HRESULT RemoveUser(BSTR Name) override;
  // ---- ICustomizationUsers2 (users_site.cpp)
  HRESULT get_DomainUsers(BSTR* pVal) override;
  HRESULT AddSiteUser(BSTR UserName, BSTR FullName, BSTR Email, BSTR Description, BSTR Phone,
                      VARIANT Group) override;
  HRESULT get_DomainUsersWithoutProjectUsers(BSTR* pVal) override;
  // ---- ICustomizationUsers3 (users_site.cpp)
  HRESULT AddSiteAuthenticatedUser(BSTR UserName, BSTR FullName, BSTR Email, BSTR Description, BSTR Phone,
                                   BSTR DomainAuthentication, VARIANT Group) override;
  HRESULT UserExistsInSite(BSTR UserName, VARIANT_BOOL* pVal) override;
  HRESULT GetUsersIdsInSite(BSTR NameLike, VARIANT_BOOL IsExcludeUsersInCurrentProject, BSTR* Response) override;
  HRESULT GetUsersPropertiesInSite(VARIANT vFields, VARIANT vIds, BSTR* Response) override;

 protected:
  void Clear() override;
  HRESULT LoadRows(SectionData& data) override;

 private:
  using UserMap = std::map<std::u16string, UserRef, qv::text::NoCaseLess>;

  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailCaught() const;
  // A user from the current row of a section.
  HRESULT UserOfRow(const SectionData& data, UserRef& user);
  UserRef Find(const CBstr& name) const;
  std::vector<UserRef> Snapshot() const;
  // The site-user request of both forms; a null domain authentication
  // leaves it out.
  HRESULT SendSiteUser(BSTR userName, BSTR fullName, BSTR email, BSTR description, BSTR phone,
                       const BSTR* domainAuthentication, const VARIANT& group);
  // GetDomainUsers for the session's domain and project.
  HRESULT DomainUsersAnswer(CBstr& answer);

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kCustomizationSection, "customization users"};
  UserMap users_;
};

// Whether a users change text touches only the given user's own record
// (every record's US_USERNAME is his, letter case ignored): such a change
// needs neither the USERS nor the GROUPS right at the commit. An empty
// text touches nobody's and answers false.
bool UsersChangeIsOwnOnly(const CBstr& changes, const CBstr& userName);

}  // namespace qv::customization
