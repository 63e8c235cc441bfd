/*
 * Holds one user group's name, ID, filter and flags, and turns edits made through the COM
 * interface into local changes for the commit. A successful edit sets the updated flag, and
 * WriteChange later puts the whole state out as one record. Membership is not stored here: listing
 * asks the project's users one by one, and adding or removing is passed on to the user object,
 * which gets the group's name. Methods that need other objects first copy what they need under the
 * lock, let it go, make the calls and then lock again to record the result. Deleting follows that
 * path too: members out, then actions, then the mark.
 */
#include "client/entities/customization/users/group_object.h"

#include <mutex>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/users/groups_section.h"
#include "client/entities/customization/users/neighbours.h"
#include "client/entities/customization/users/session_user.h"
#include "platform/automation/bstr.h"

namespace qv::customization {
namespace {

// Goes with message 424 when a system group is to be renamed.
constexpr LONG kSystemGroup = 1481;
constexpr UINT kSystemGroupMessage = 424;
constexpr UINT kNameTakenMessage = 423;
constexpr UINT kPredefinedGroupMessage = 422;
constexpr UINT kDeletedGroupMessage = 426;
// Not an error text: this string resource holds the administrators' group name, which ChangeMember
// compares with the group's own.
constexpr UINT kAdministratorsGroupMessage = 499;
// The text of a filter without conditions; put_HideFilter stores it as an empty value.
constexpr std::u16string_view kEmptyFilter = u"[Filter]";

// VARIANT_TRUE is -1, so a plain conversion of true, giving 1, would not compare equal to it.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The pointer is tested before anything is allocated. The string handed out belongs to the caller,
// who frees it.
HRESULT PutText(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

}  // namespace

// The fields are written without the lock because nobody else can hold the object yet. On failure
// `group` is left as it was.
HRESULT CCustomizationUsersGroup::Create(const GroupFields& fields, const CRemApiLinkXPtr& link,
                                         std::weak_ptr<CCustomization> owner,
                                         GroupRef& group) {
  CComObject<CCustomizationUsersGroup>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationUsersGroup>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->fields_ = fields;
  made->link_ = link;
  made->owner_ = std::move(owner);
  // CreateInstance gives an object with no reference counted; this assignment takes the first one
  // and so keeps it alive.
  group = made;
  return S_OK;
}

HRESULT CCustomizationUsersGroup::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationUsersGroup, IID_ICustomizationUsersGroup3);
}

// Used from the catch blocks, so that a C++ exception reaches a COM caller as an HRESULT.
HRESULT CCustomizationUsersGroup::FailCaught() const {
  return CaughtError(CLSID_CustomizationUsersGroup, IID_ICustomizationUsersGroup3);
}

LONG CCustomizationUsersGroup::Id() const {
  const std::lock_guard guard(lock_);
  return fields_.id;
}

CBstr CCustomizationUsersGroup::GroupName() const {
  const std::lock_guard guard(lock_);
  return fields_.name;
}

bool CCustomizationUsersGroup::IsUpdated() const {
  const std::lock_guard guard(lock_);
  return updated_;
}

// Sets the mark in the same lock scope as the name, so a reader of the flag cannot see one without
// the other.
void CCustomizationUsersGroup::SetSourceGroup(const CBstr& source) {
  const std::lock_guard guard(lock_);
  sourceGroupName_ = source;
  updated_ = true;
}

// Writes the record whether or not the group is marked updated, and leaves the mark as it is;
// choosing the groups is up to the caller.
void CCustomizationUsersGroup::WriteChange(CFrec& changes) const {
  const std::lock_guard guard(lock_);
  changes.Add(u"GR_GROUP_NAME", fields_.name);
  changes.Add(u"GR_PREDEF_FILTER", fields_.hideFilter);
  changes.Add(u"GR_IS_SYSTEM", fields_.isSystem ? u"Y" : u"N");
  changes.AddLong(u"GR_GROUP_ID", fields_.id);
  changes.Add(u"Deleted", deleted_ ? u"Y" : u"N");
  changes.Add(u"SourceGroupName", sourceGroupName_);
  // Closes the record, so that the next group written to the same `changes` starts its own.
  changes.EndRecord();
}

HRESULT CCustomizationUsersGroup::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Id();
  return S_OK;
}

HRESULT CCustomizationUsersGroup::get_Name(BSTR* pVal) {
  try {
    return PutText(GroupName(), pVal);
  } catch (...) {
    return FailCaught();
  }
}

// A system group keeps its name. For others the new name must not belong to another group, letter
// case ignored; a change of case alone passes, since the group found is this one.
HRESULT CCustomizationUsersGroup::put_Name(BSTR newVal) {
  try {
    LONG id = 0;
    bool isSystem = false;
    {
      // Let go before the name check: NameIsValid comes back to this group through GroupName and
      // Id, which take the same lock.
      const std::lock_guard guard(lock_);
      isSystem = fields_.isSystem;
      id = fields_.id;
    }
    if (isSystem) return Fail(kSystemGroup, kSystemGroupMessage);
    const CBstr name(BstrView(newVal));
    const auto groups = GroupsOf(owner_);
    // Without a groups section to ask, the name is taken unchecked.
    if (groups && !groups->NameIsValid(name, id)) return Fail(kInvalidParam, kNameTakenMessage);
    const std::lock_guard guard(lock_);
    fields_.name = name;
    updated_ = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsersGroup::get_Is_System(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = Bool(fields_.isSystem);
  return S_OK;
}

HRESULT CCustomizationUsersGroup::get_IsSystem(VARIANT_BOOL* pVal) { return get_Is_System(pVal); }

HRESULT CCustomizationUsersGroup::get_IsTemplate(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = Bool(fields_.isTemplate);
  return S_OK;
}

HRESULT CCustomizationUsersGroup::get_Updated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Bool(IsUpdated());
  return S_OK;
}

// Changes the mark alone. Clearing it undoes no edit; the group merely stops counting as updated.
HRESULT CCustomizationUsersGroup::put_Updated(VARIANT_BOOL newVal) {
  const std::lock_guard guard(lock_);
  updated_ = newVal != VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationUsersGroup::get_Deleted(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  *pVal = Bool(deleted_);
  return S_OK;
}

// Empty unless the group was made from another one or the name was set since.
HRESULT CCustomizationUsersGroup::get_SourceGroupName(BSTR* pVal) {
  try {
    const std::lock_guard guard(lock_);
    return PutText(sourceGroupName_, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsersGroup::put_SourceGroupName(BSTR newVal) {
  try {
    SetSourceGroup(CBstr(BstrView(newVal)));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// The stored filter is one record with a value per filter type. The type "*" gives the text of the
// whole record, another type gives its value alone.
HRESULT CCustomizationUsersGroup::get_HideFilter(BSTR FilterType, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    CBstr filter;
    {
      const std::lock_guard guard(lock_);
      filter = fields_.hideFilter;
    }
    CFrec record;
    // No filter, or a text that does not read as one record, is no error: the answer is S_OK with
    // the null string set above, which COM treats as empty.
    if (filter.IsEmpty() || !record.TrySetText(filter) || record.ReadRecord() != 1) return S_OK;
    const CBstr type(BstrView(FilterType));
    return PutText(type.View() == u"*" ? record.WriteText() : record.Get(type), pVal);
  } catch (...) {
    return FailCaught();
  }
}

// Replaces the value of one filter type and writes the record back as text. The lock covers
// reading, changing and writing, so two callers setting different types do not lose each other's
// value.
HRESULT CCustomizationUsersGroup::put_HideFilter(BSTR FilterType, BSTR newVal) {
  try {
    CBstr value(BstrView(newVal));
    // "[filter]" in any letter case is stored as an empty value.
    if (value.EqualsNoCase(CBstr(kEmptyFilter))) value = CBstr();
    const std::lock_guard guard(lock_);
    CFrec record;
    // The present record is read first, so that the values of the other filter types are carried
    // into the new text.
    if (!fields_.hideFilter.IsEmpty() && record.TrySetText(fields_.hideFilter)) record.ReadRecord();
    record.Set(CBstr(BstrView(FilterType)), value);
    fields_.hideFilter = record.WriteText();
    updated_ = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// The shared path of AddUser and RemoveUser. The user may come as an object or as a name; another
// kind of VARIANT, by-reference ones included, gives E_INVALIDARG.
HRESULT CCustomizationUsersGroup::ChangeMember(const VARIANT& user, bool add) {
  CBstr name;
  bool deleted = false;
  {
    const std::lock_guard guard(lock_);
    deleted = deleted_;
    name = fields_.name;
  }
  // Only adding is refused for a deleted group; taking a user out still works.
  if (add && deleted) return Fail(kObjectDeleted, kDeletedGroupMessage);
  const CBstr administrators(qv::core::LoadStringResource(kAdministratorsGroupMessage));
  // Membership of the administrators' group, known by its name in any letter case, may be changed
  // only when the session's user is in group 0.
  if (name.EqualsNoCase(administrators) && !SessionUserOf(link_).InGroupZero()) {
    return Fail(kNoPermission, kNoPermissionMessage);
  }
  CComPtr<ICustomizationUser2> member;
  // An object must answer ICustomizationUser2; a null one is refused before it is called.
  if (user.vt == VT_DISPATCH) {
    if (!user.pdispVal) return E_INVALIDARG;
    if (FAILED(user.pdispVal->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&member)))) {
      return E_INVALIDARG;
    }
  } else if (user.vt == VT_BSTR) {
    CComPtr<ICustomizationUsers3> users;
    HRESULT hr = UsersOf(owner_, users);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> found;
    if (FAILED(hr = users->get_User(user.bstrVal, &found))) return hr;
    if (!found || FAILED(found->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&member)))) {
      return E_INVALIDARG;
    }
  } else {
    return E_INVALIDARG;
  }
  VARIANT group;
  VariantInit(&group);
  name.CopyToVariant(&group);
  // The user object makes the change, found by the group's name, and no lock of this group is held
  // during the call.
  const HRESULT hr = add ? member->AddToGroup(group) : member->RemoveFromGroup(group);
  VariantClear(&group);
  if (FAILED(hr)) return hr;
  // Reached only after the user accepted the change, so a failed call leaves the mark alone.
  const std::lock_guard guard(lock_);
  updated_ = true;
  return S_OK;
}

HRESULT CCustomizationUsersGroup::AddUser(VARIANT User) {
  try {
    return ChangeMember(User, true);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsersGroup::RemoveUser(VARIANT User) {
  try {
    return ChangeMember(User, false);
  } catch (...) {
    return FailCaught();
  }
}

// Builds a new list by asking each of the project's users whether it is in the group of this name.
// `members` must not be null, and is set only when the whole walk succeeds.
HRESULT CCustomizationUsersGroup::Members(IList** members) {
  CComPtr<IList> result;
  HRESULT hr = CVariantList::CreateList(&result);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationUsers3> users;
  if (FAILED(hr = UsersOf(owner_, users))) return hr;
  CComPtr<IList> all;
  if (FAILED(hr = users->get_Users(&all))) return hr;
  VARIANT name;
  VariantInit(&name);
  GroupName().CopyToVariant(&name);
  LONG count = 0;
  // Without a list the count stays 0 and the result is an empty list, not a failure.
  if (all) all->get_Count(&count);
  // IList counts from 1. The first failure ends the loop, after that round's item has been
  // cleared.
  for (LONG i = 1; i <= count && SUCCEEDED(hr); ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = all->get_Item(i, &item);
    CComPtr<ICustomizationUser2> user;
    // An item that holds no object leaves `user` null and is passed over.
    if (SUCCEEDED(hr) && item.vt == VT_DISPATCH && item.pdispVal) {
      hr = item.pdispVal->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&user));
    }
    VARIANT_BOOL member = VARIANT_FALSE;
    if (SUCCEEDED(hr) && user) hr = user->get_In_Group(name, &member);
    if (SUCCEEDED(hr) && member != VARIANT_FALSE) hr = result->Add(item);
    VariantClear(&item);
  }
  // Cleared before the result is tested, so the name's string is freed on failure too.
  VariantClear(&name);
  if (FAILED(hr)) return hr;
  *members = result.Detach();
  return S_OK;
}

HRESULT CCustomizationUsersGroup::UsersList(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    return Members(pVal);
  } catch (...) {
    return FailCaught();
  }
}

// The mark is set last: a failure while members or actions are being removed returns before it.
// Setting False only clears the mark and brings no members back.
HRESULT CCustomizationUsersGroup::put_Deleted(VARIANT_BOOL newVal) {
  try {
    const bool deleting = newVal != VARIANT_FALSE;
    bool isSystem = false;
    {
      const std::lock_guard guard(lock_);
      isSystem = fields_.isSystem;
    }
    // Only deleting is refused for a system group; setting False on one passes.
    if (deleting && isSystem) return Fail(kInvalidRequest, kPredefinedGroupMessage);
    if (deleting) {
      CComPtr<IList> members;
      // The members are gathered before the first is removed, so the loop walks a finished list,
      // not one whose membership test changes under it.
      HRESULT hr = Members(&members);
      if (FAILED(hr)) return hr;
      VARIANT group;
      VariantInit(&group);
      GroupName().CopyToVariant(&group);
      LONG count = 0;
      members->get_Count(&count);
      for (LONG i = 1; i <= count && SUCCEEDED(hr); ++i) {
        VARIANT item;
        VariantInit(&item);
        hr = members->get_Item(i, &item);
        CComPtr<ICustomizationUser2> user;
        if (SUCCEEDED(hr) && item.vt == VT_DISPATCH && item.pdispVal) {
          hr = item.pdispVal->QueryInterface(IID_ICustomizationUser2, reinterpret_cast<void**>(&user));
        }
        if (SUCCEEDED(hr) && user) hr = user->RemoveFromGroup(group);
        VariantClear(&item);
      }
      VariantClear(&group);
      if (FAILED(hr)) return hr;
      // Only a group that goes loses its actions: bringing one back (or
      // saying again that it stays) keeps what it may do.
      if (const auto owner = owner_.lock()) {
        const auto actions = owner->SectionObject(u"Actions");
        // If the customization is gone, or its actions section does not offer IGroupActions, this
        // step is skipped and the group is still marked.
        if (auto* remove = dynamic_cast<IGroupActions*>(actions.get())) {
          if (FAILED(hr = remove->RemoveGroupFromActions(GroupName()))) return hr;
        }
      }
    }
    const std::lock_guard guard(lock_);
    deleted_ = deleting;
    updated_ = true;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

}  // namespace qv::customization
