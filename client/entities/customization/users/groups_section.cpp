/*
 * Holds the project's user groups, keyed by ID, loads them from the server's rows, and finds,
 * creates and removes them for COM callers and other sections. Look-ups by name, change collection
 * and listing work on a snapshot taken under the section's lock, so the groups' own locks are
 * taken after it is let go. New groups get a free negative ID and the updated mark. Removal only
 * marks a group deleted: it stays in the map, where it is still found by name and counted.
 */
#include "client/entities/customization/users/groups_section.h"

#include <algorithm>
#include <mutex>

#include "client/core/errors/debug_print.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/text/value_text.h"
#include "client/core/text/string_table.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/section_registry.h"
#include "client/entities/customization/users/neighbours.h"
#include "client/entities/customization/users/section_items.h"
#include "platform/automation/bstr.h"

namespace qv::customization {
namespace {

// Goes with message 427 when get_Group or RemoveGroup finds no group of the name.
constexpr LONG kGroupNotFound = 1480;
constexpr UINT kGroupNotFoundMessage = 427;
// The code for a new group whose name is taken or whose source group is not found.
constexpr LONG kGroupCreate = 1482;
constexpr UINT kGroupExistsMessage = 423;
constexpr UINT kEmptyNameMessage = 425;
constexpr UINT kReservedNameMessage = 348;
// Refused as a group name in any letter case.
constexpr std::u16string_view kCurrentUser = u"[CurrentUser]";
constexpr const char16_t* kTooManyGroups = u"You have reached the maximum number of 'User Defined Group' allowed.";

// The map's key is the ID as text; look-ups must build it here too, or they miss.
std::u16string KeyOf(LONG id) { return CBstr(id).Str(); }

// Only the first letter counts: "Y" and "yes" are true, "N" and an empty text are false.
bool IsYes(const CBstr& text) { return !text.IsEmpty() && (text.View()[0] == u'Y' || text.View()[0] == u'y'); }

}  // namespace

// The registry must have a "Groups" entry, as the result is dereferenced untested.
CCustomizationUsersGroups::CCustomizationUsersGroups() : CCustomizationSection(*FindSection(u"Groups")) {}

std::shared_ptr<CCustomizationSection> CCustomizationUsersGroups::Make() {
  std::shared_ptr<CCustomizationSection> made;
  MakeComSection<CCustomizationUsersGroups>(made);
  return made;
}

HRESULT CCustomizationUsersGroups::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationUsersGroups, IID_ICustomizationUsersGroups3);
}

HRESULT CCustomizationUsersGroups::FailCaught() const {
  return CaughtError(CLSID_CustomizationUsersGroups, IID_ICustomizationUsersGroups3);
}

// Copies the references under the lock, so callers can use the groups without it even while the
// map is changed or cleared.
std::vector<GroupRef> CCustomizationUsersGroups::Snapshot() const {
  const std::lock_guard guard(lock_);
  return ItemsOf(groups_);
}

// `dropped` is declared before the guard and so destroyed after it: the groups are released with
// the lock already let go.
void CCustomizationUsersGroups::Clear() {
  GroupMap dropped;
  const std::lock_guard guard(lock_);
  dropped.swap(groups_);
}

// Adds to what the map holds without emptying it, so a group already there under the same ID is
// kept over the row's.
HRESULT CCustomizationUsersGroups::LoadRows(SectionData& data) {
  const CRemApiLinkXPtr link = Link();
  while (data.Next()) {
    GroupFields fields;
    fields.name = data.Value(u"GR_GROUP_NAME");
    fields.id = StrToLong(data.Value(u"GR_GROUP_ID").View());
    // A group no mask can hold (a mask grows to the digit of its groups)
    // is left out rather than let an id from the server size the masks.
    if (fields.id < 0 || fields.id > kMaxMaskGroupId) {
      // Only this row is lost; loading goes on with the next.
      DebugPrint("[ZEPH] group %ld left out: its id is out of the masks' range", static_cast<long>(fields.id));
      continue;
    }
    fields.hideFilter = data.Value(u"GR_PREDEF_FILTER");
    fields.isSystem = IsYes(data.Value(u"GR_IS_SYSTEM"));
    fields.isTemplate = IsYes(data.Value(u"IS_TEMPLATE"));
    GroupRef group;
    // A failure here ends the load, and the groups of earlier rows stay in the map.
    if (const HRESULT hr = CCustomizationUsersGroup::Create(fields, link, Owner(), group); FAILED(hr)) return hr;
    const std::lock_guard guard(lock_);
    // The first row of an ID wins.
    groups_.emplace(KeyOf(fields.id), std::move(group));
  }
  return S_OK;
}

HRESULT CCustomizationUsersGroups::GetChanges(CBstr& changes) {
  changes = ChangesOfUpdated(Snapshot());
  return S_OK;
}

HRESULT CCustomizationUsersGroups::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = AnyUpdated(Snapshot()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationUsersGroups::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = static_cast<ICustomizationUsersGroups3*>(this);
  (*object)->AddRef();
  return S_OK;
}

// Compares with letter case ignored and gives the first match, or null. Groups marked deleted
// match too, so their names stay taken.
GroupRef CCustomizationUsersGroups::ByName(const CBstr& name) const {
  for (auto& group : Snapshot()) {
    if (group->GroupName().EqualsNoCase(name)) return group;
  }
  return nullptr;
}

GroupRef CCustomizationUsersGroups::ById(LONG id) const {
  const std::lock_guard guard(lock_);
  const auto found = groups_.find(KeyOf(id));
  return found == groups_.end() ? nullptr : found->second;
}

// A name is free when no group has it, or when the one that has it is the group asking. With group
// 7 named "QA", "qa" is valid for ID 7 and not for ID 8.
bool CCustomizationUsersGroups::NameIsValid(const CBstr& name, LONG id) const {
  const auto group = ByName(name);
  return !group || group->Id() == id;
}

HRESULT CCustomizationUsersGroups::GroupList(IList** groups) { return get_Groups(groups); }

// A missing group is S_FALSE with a null object here, where get_Group answers with an error.
HRESULT CCustomizationUsersGroups::FindGroupByName(const CBstr& name, IDispatch** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  const auto found = ByName(name);
  if (!found) return S_FALSE;
  return found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(group));
}

HRESULT CCustomizationUsersGroups::FindGroupById(LONG id, IDispatch** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  const auto found = ById(id);
  if (!found) return S_FALSE;
  return found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(group));
}

// Accepts an object that answers ICustomizationUsersGroup; null or another object gives
// E_INVALIDARG, with the ID left at 0.
HRESULT CCustomizationUsersGroups::IdOfGroup(IDispatch* group, LONG* id) {
  if (!id) return E_POINTER;
  *id = 0;
  CComPtr<ICustomizationUsersGroup> face;
  if (!group || FAILED(group->QueryInterface(IID_ICustomizationUsersGroup, reinterpret_cast<void**>(&face)))) {
    return E_INVALIDARG;
  }
  return face->get_ID(id);
}

// Makes a group after checking the limit, the name and the source, in that order. A null
// `sourceGroup` means no source was asked for. `pVal` must not be null; AddGroup and
// AddGroupAsGroup test it.
HRESULT CCustomizationUsersGroups::NewGroup(const CBstr& name, const CBstr* sourceGroup, IDispatch** pVal) {
  std::size_t count = 0;
  {
    const std::lock_guard guard(lock_);
    count = groups_.size();
  }
  // Counts the groups held, those marked deleted included.
  if (count >= kMaxUserGroups) {
    return Global::MakeQvError(kGenError, kTooManyGroups, CLSID_CustomizationUsersGroups,
                               IID_ICustomizationUsersGroups3);
  }
  if (name.IsEmpty()) return Fail(kInvalidParam, kEmptyNameMessage);
  if (name.EqualsNoCase(CBstr(kCurrentUser))) {
    return Global::MakeFormatQvError(kInvalidParam, kReservedNameMessage, name.Str().c_str(), nullptr);
  }
  if (ByName(name)) return Fail(kGroupCreate, kGroupExistsMessage);
  // A source that was given must name a group; an empty text is refused, not taken as no source.
  if (sourceGroup && (sourceGroup->IsEmpty() || !ByName(*sourceGroup))) {
    return Fail(kGroupCreate, kGroupNotFoundMessage);
  }
  GroupFields fields;
  fields.name = name;
  GroupRef group;
  {
    // Held from choosing the ID to storing the group, so that two callers cannot pick the same
    // one.
    const std::lock_guard guard(lock_);
    // The count of groups held, negated; never 0, the administrators'
    // bit, and never an ID a group already has.
    LONG id = -static_cast<LONG>(std::max<std::size_t>(groups_.size(), 1));
    while (groups_.count(KeyOf(id)) != 0) --id;
    // With IDs 0, 1 and -3 held, the search starts at -3, finds it taken and settles on -4. An
    // empty map gives -1.
    fields.id = id;
    if (const HRESULT hr = CCustomizationUsersGroup::Create(fields, Link(), Owner(), group); FAILED(hr)) return hr;
    groups_.emplace(KeyOf(id), group);
  }
  // Done after the section's lock is let go, as the group takes its own lock for this.
  if (sourceGroup) group->SetSourceGroup(*sourceGroup);
  // Needed for a group without a source, which nothing has marked yet; without the mark it would
  // not count as changed.
  group->put_Updated(VARIANT_TRUE);
  return group->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CCustomizationUsersGroups::AddGroup(BSTR Name, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    return NewGroup(CBstr(BstrView(Name)), nullptr, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsersGroups::AddGroupAsGroup(BSTR Name, BSTR SourceGroupName, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const CBstr source(BstrView(SourceGroupName));
    return NewGroup(CBstr(BstrView(Name)), &source, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsersGroups::get_Group(BSTR Name, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const auto group = ByName(CBstr(BstrView(Name)));
    if (!group) return Fail(kGroupNotFound, kGroupNotFoundMessage);
    return group->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

// The group stays in the map with its deleted mark, which its change record carries. A system
// group is refused by put_Deleted, and that failure is returned.
HRESULT CCustomizationUsersGroups::RemoveGroup(BSTR Name) {
  try {
    const auto group = ByName(CBstr(BstrView(Name)));
    if (!group) return Fail(kGroupNotFound, kGroupNotFoundMessage);
    return group->put_Deleted(VARIANT_TRUE);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationUsersGroups::get_Groups(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    return ListOfItems(Snapshot(), pVal);
  } catch (...) {
    return FailCaught();
  }
}

// A taken name is an answer, not an error: S_OK with VARIANT_FALSE.
HRESULT CCustomizationUsersGroups::IsNameValid(BSTR Name, LONG GroupId, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  try {
    *pVal = NameIsValid(CBstr(BstrView(Name)), GroupId) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

}  // namespace qv::customization
