#include "client/entities/customization/users/user_object.h"

#include <mutex>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/module/password_scramble.h"
#include "client/core/module/protected_text.h"
#include "client/core/permissions/group_list.h"
#include "client/core/permissions/permission_mask.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/users/groups_section.h"
#include "client/entities/customization/users/neighbours.h"
#include "client/entities/customization/users/session_user.h"
#include "platform/automation/bstr.h"

namespace qv::customization {
namespace {

constexpr LONG kInGroup = 1323;
constexpr UINT kInGroupMessage = 414;
constexpr LONG kNotInGroup = 1324;
constexpr UINT kNotInGroupMessage = 420;
constexpr UINT kDeletedUserMessage = 418;
constexpr LONG kOtherUsersProperties = 7202;
constexpr UINT kOtherUsersPropertiesMessage = 634;
constexpr UINT kGroupNotFoundMessage = 365;
constexpr const char16_t* kOtherUsersPassword = u"Another user's password modification is denied";
constexpr const char16_t* kUnreadablePassword =
    u"The protected password cannot be read by this user on this computer; protect it here again.";

VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The groups of a mask through the groups section.
class SectionGroupLookup final : public IUserGroupLookup {
 public:
  explicit SectionGroupLookup(std::shared_ptr<CCustomizationUsersGroups> groups) : groups_(std::move(groups)) {}
  HRESULT FindGroup(LONG groupId, IDispatch** group) override {
    return groups_ ? groups_->FindGroupById(groupId, group) : S_FALSE;
  }

 private:
  std::shared_ptr<CCustomizationUsersGroups> groups_;
};

}  // namespace

HRESULT CCustomizationUser::Create(const UserFields& fields, const CRemApiLinkXPtr& link,
                                   std::weak_ptr<CCustomization> owner, UserRef& user) {
  CComObject<CCustomizationUser>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationUser>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->fields_ = fields;
  made->link_ = link;
  made->owner_ = std::move(owner);
  user = made;
  return S_OK;
}

CCustomizationUser::~CCustomizationUser() { ForgetPassword(); }

HRESULT CCustomizationUser::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationUser, IID_ICustomizationUser2);
}

HRESULT CCustomizationUser::FailCaught() const {
  return CaughtError(CLSID_CustomizationUser, IID_ICustomizationUser2);
}

CBstr CCustomizationUser::UserName() const {
  const std::lock_guard guard(lock_);
  return fields_.name;
}

CBstr CCustomizationUser::Mask() const {
  const std::lock_guard guard(lock_);
  return fields_.mask;
}

bool CCustomizationUser::IsUpdated() const {
  const std::lock_guard guard(lock_);
  return updated_;
}

bool CCustomizationUser::IsDeleted() const {
  const std::lock_guard guard(lock_);
  return deleted_;
}

void CCustomizationUser::ForgetPassword() {
  const std::lock_guard guard(lock_);
  scrambled_ = CBstr();
  passwordChanged_ = false;
  secrets_.ForgetAll();
}

void CCustomizationUser::ForgetSentPassword(const CBstr& sentScrambled) {
  const std::lock_guard guard(lock_);
  if (!passwordChanged_ || scrambled_.Str() != sentScrambled.Str()) return;
  scrambled_ = CBstr();
  passwordChanged_ = false;
  secrets_.ForgetAll();
}

void CCustomizationUser::WriteChange(CFrec& changes) const {
  UserFields fields;
  bool deleted = false;
  bool withPassword = false;
  CBstr scrambled;
  {
    const std::lock_guard guard(lock_);
    fields = fields_;
    deleted = deleted_;
    withPassword = passwordChanged_;
    scrambled = scrambled_;
  }
  // The group names first, with no lock held.
  std::vector<LONG> ids;
  PermissionMaskToGroupList(fields.mask, ids);
  CFrec groups;
  int index = 0;
  for (const LONG id : ids) {
    const CBstr name = GroupNameOf(owner_, id);
    if (name.IsEmpty()) continue;
    groups.Add(CBstr(static_cast<LONG>(++index)), name);
  }
  changes.Add(u"US_USERNAME", fields.name);
  changes.Add(u"US_ADDRESS", fields.address);
  changes.Add(u"US_MAIL_ADDRESS", fields.email);
  changes.Add(u"US_FULLNAME", fields.fullName);
  changes.Add(u"US_PHONE", fields.phone);
  changes.Add(u"US_DOM_AUTH", fields.domainAuthentication);
  if (withPassword) changes.Add(u"US_PASSWORD", scrambled);
  changes.Add(u"Groups", groups.WriteText());
  changes.Add(u"Deleted", deleted ? u"Y" : u"N");
  changes.EndRecord();
}

HRESULT CCustomizationUser::GetText(CBstr UserFields::*field, BSTR* out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    const std::lock_guard guard(lock_);
    *out = (fields_.*field).AllocSysString();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUser::PutText(CBstr UserFields::*field, BSTR value) {
  try {
    const SessionUser session = SessionUserOf(link_);
    const CBstr text(BstrView(value));
    if (!session.Is(UserName()) && !session.mayUpdateOthers) {
      return Fail(kOtherUsersProperties, kOtherUsersPropertiesMessage);
    }
    // The error is made with the lock let go; the check and the change
    // are one step under it.
    bool deleted = false;
    {
      const std::lock_guard guard(lock_);
      deleted = deleted_;
      if (!deleted) {
        if ((fields_.*field).Str() != text.Str()) updated_ = true;
        fields_.*field = text;
      }
    }
    return deleted ? Fail(kObjectDeleted, kDeletedUserMessage) : S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUser::get_Address(BSTR* pVal) { return GetText(&UserFields::address, pVal); }
HRESULT CCustomizationUser::put_Address(BSTR newVal) { return PutText(&UserFields::address, newVal); }
HRESULT CCustomizationUser::get_Email(BSTR* pVal) { return GetText(&UserFields::email, pVal); }
HRESULT CCustomizationUser::put_Email(BSTR newVal) { return PutText(&UserFields::email, newVal); }
HRESULT CCustomizationUser::get_FullName(BSTR* pVal) { return GetText(&UserFields::fullName, pVal); }
HRESULT CCustomizationUser::put_FullName(BSTR newVal) { return PutText(&UserFields::fullName, newVal); }
HRESULT CCustomizationUser::get_Phone(BSTR* pVal) { return GetText(&UserFields::phone, pVal); }
HRESULT CCustomizationUser::put_Phone(BSTR newVal) { return PutText(&UserFields::phone, newVal); }
HRESULT CCustomizationUser::get_Name(BSTR* pVal) { return GetText(&UserFields::name, pVal); }
HRESULT CCustomizationUser::get_DomainAuthentication(BSTR* pVal) {
  return GetText(&UserFields::domainAuthentication, pVal);
}
HRESULT CCustomizationUser::put_DomainAuthentication(BSTR newVal) {
  return PutText(&UserFields::domainAuthentication, newVal);
}
HRESULT CCustomizationUser::get_ExpirationDate(BSTR* pVal) { return GetText(&UserFields::expirationDate, pVal); }

HRESULT CCustomizationUser::get_IsActive(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = Bool(fields_.isActive);
  return S_OK;
}

HRESULT CCustomizationUser::get_Updated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Bool(IsUpdated());
  return S_OK;
}

HRESULT CCustomizationUser::put_Updated(VARIANT_BOOL newVal) {
  const std::lock_guard guard(lock_);
  updated_ = newVal != VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationUser::get_Deleted(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Bool(IsDeleted());
  return S_OK;
}

HRESULT CCustomizationUser::put_Deleted(VARIANT_BOOL newVal) {
  try {
    // Marking oneself deleted is refused here as RemoveUser refuses it: a
    // user cannot take away his own access.
    if (newVal != VARIANT_FALSE && SessionUserOf(link_).Is(UserName())) {
      return Fail(kInvalidRequest, 415u);
    }
    const std::lock_guard guard(lock_);
    deleted_ = newVal != VARIANT_FALSE;
    updated_ = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUser::ChangeGroup(const VARIANT& group, bool add) {
  if (IsDeleted()) return Fail(kObjectDeleted, kDeletedUserMessage);
  LONG id = 0;
  if (FAILED(ResolveGroupId(owner_, group, &id))) return Fail(kInvalidParam, kGroupNotFoundMessage);
  // A group made on the client has no bit in any mask until the commit
  // gives it its server ID.
  if (id < 0) return Global::MakeError(E_INVALIDARG, kTemporaryGroupMessage, CLSID_CustomizationUser,
                                       IID_ICustomizationUser2);
  const SessionUser session = SessionUserOf(link_);
  // The checks and the change are one step under the lock; the error is
  // made after it is let go.
  enum class Refusal { kNone, kNotInGroup, kNoPermission, kInGroup } refusal = Refusal::kNone;
  {
    const std::lock_guard guard(lock_);
    const bool member = IsGroupInPermissionMask(fields_.mask, id);
    if (!add && !member) {
      refusal = Refusal::kNotInGroup;
    } else if (id == 0 && !session.InGroupZero()) {
      refusal = Refusal::kNoPermission;
    } else if (add && member) {
      refusal = Refusal::kInGroup;
    } else if (ModifyPermissionForGroupInMask(fields_.mask, id, add ? u'1' : u'0')) {
      updated_ = true;
    }
  }
  switch (refusal) {
    case Refusal::kNotInGroup:
      return Fail(kNotInGroup, kNotInGroupMessage);
    case Refusal::kNoPermission:
      return Fail(kNoPermission, kNoPermissionMessage);
    case Refusal::kInGroup:
      return Fail(kInGroup, kInGroupMessage);
    case Refusal::kNone:
      break;
  }
  return S_OK;
}

HRESULT CCustomizationUser::AddToGroup(VARIANT Group) {
  try {
    return ChangeGroup(Group, true);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUser::RemoveFromGroup(VARIANT Group) {
  try {
    return ChangeGroup(Group, false);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUser::get_In_Group(VARIANT GroupName, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    LONG id = 0;
    if (FAILED(ResolveGroupId(owner_, GroupName, &id))) return S_OK;
    *pVal = Bool(IsGroupInPermissionMask(Mask(), id));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUser::put_In_Group(VARIANT GroupName, VARIANT_BOOL newVal) {
  return newVal != VARIANT_FALSE ? AddToGroup(GroupName) : RemoveFromGroup(GroupName);
}

HRESULT CCustomizationUser::get_InGroup(VARIANT GroupName, VARIANT_BOOL* pVal) {
  return get_In_Group(GroupName, pVal);
}

HRESULT CCustomizationUser::put_InGroup(VARIANT GroupName, VARIANT_BOOL newVal) {
  return put_In_Group(GroupName, newVal);
}

HRESULT CCustomizationUser::GroupsList(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    SectionGroupLookup lookup(GroupsOf(owner_));
    return MakeGroupList(Mask(), lookup, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUser::put_Password(BSTR newVal) {
  try {
    if (IsDeleted()) return Fail(kObjectDeleted, kDeletedUserMessage);
    if (!SessionUserOf(link_).Is(UserName())) {
      return Global::MakeError(E_ACCESSDENIED, kOtherUsersPassword, CLSID_CustomizationUser, IID_ICustomizationUser2);
    }
    CBstr password(BstrView(newVal));
    if (DecryptIfEncrypted(password) != S_OK) {
      return Global::MakeError(E_INVALIDARG, kUnreadablePassword, CLSID_CustomizationUser, IID_ICustomizationUser2);
    }
    CBstr scrambled;
    ObfuscatePassword(password, scrambled, true);
    ForgetPassword();
    const std::lock_guard guard(lock_);
    secrets_.Add(password.View());
    secrets_.Add(scrambled.View());
    scrambled_ = std::move(scrambled);
    passwordChanged_ = true;
    updated_ = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

}  // namespace qv::customization
