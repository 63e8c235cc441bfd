// The factory's four field groups: filled from the project's field
// metadata when the factory is bound, changed name by name afterwards.
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/framework/factory/base_factory.h"
#include "client/framework/fields/system_fields.h"
#include "platform/automation/bstr.h"

namespace {

// One selection record of the field metadata.
CBstr Selection(std::initializer_list<std::pair<const char16_t*, CBstr>> entries) {
  CFrec record;
  for (const auto& [name, value] : entries) record.Add(name, value);
  return record.WriteText();
}

}  // namespace

// Both methods reached from here take lock_ again, so it has to let its own thread in more than
// once.
HRESULT CBaseFactory::FillQvFields() {
  const CLogRecord trace("CBaseFactory::FillQvFields", true, true, true, this, g_pLogMQ);
  const qv::sys::CriticalSectionLock guard(lock_);
  return FillQvFieldsOfTable(tableName_);
}

HRESULT CBaseFactory::FillQvFieldsOfTable(const CBstr& table) {
  const qv::sys::CriticalSectionLock guard(lock_);
  // The index is the group number the other methods rely on. The first selection of group 0 does
  // not ask about SF_IS_VIRTUAL, so a system field that is also virtual can land in groups 0 and 3
  // at once; GetDefaultFieldsText takes such names out again.
  const CBstr selections[kFieldGroups] = {
      Selection({{u"SF_TABLE_NAME", table}, {u"SF_IS_SYSTEM", u"Y"}}) +
          Selection({{u"SF_TABLE_NAME", table}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Selection({{u"SF_TABLE_NAME", table}, {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_VIRTUAL", u"N"}}),
      Selection({}),
      Selection({{u"SF_TABLE_NAME", table}, {u"SF_IS_VIRTUAL", u"Y"}}),
  };
  for (int group = 0; group < kFieldGroups; ++group) {
    const HRESULT hr = FillQvFieldsAt(group, selections[group]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Only adds names: nothing is cleared first, so a second fill keeps what the group already held.
// Without CSystemFields metadata no names come, yet the group is marked filled, and GetItem hands
// on only filled groups.
HRESULT CBaseFactory::FillQvFieldsAt(int group, const CBstr& selection) {
  if (group < 0 || group >= kFieldGroups) return E_INVALIDARG;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  std::vector<CBstr> names;
  // The store takes its own lock; the metadata may be made here, which
  // may load the customization.
  if (const auto fields = std::dynamic_pointer_cast<CSystemFields>(project_->SystemFields(link_))) {
    fields->GetTableFields(selection, names);
  }
  FieldGroupList& list = *groups_[group];
  for (const CBstr& name : names) list.Insert(name);
  list.SetFilled();
  return S_OK;
}

// Searches groups 0 to 2 in order, so the lowest number wins. A name held only by group 3 gives
// S_FALSE with -1, which SUCCEEDED lets through: callers have to compare with S_OK.
HRESULT CBaseFactory::GetFieldGroupOfField(std::u16string_view name, short* group) {
  if (!group) return E_POINTER;
  *group = -1;
  if (name.empty()) return E_INVALIDARG;
  const qv::sys::CriticalSectionLock guard(lock_);
  for (short number = 0; number <= 2; ++number) {
    if (groups_[number]->Contains(name)) {
      *group = number;
      return S_OK;
    }
  }
  return S_FALSE;
}

HRESULT CBaseFactory::SetFieldGroupOfField(const CBstr& name, short group) {
  if (name.IsEmpty() || group < 0 || group > 2) return E_INVALIDARG;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (groups_[group]->Contains(name)) return S_OK;
  // For a name in group 1 that is to go to group 0, the loop moves it out of 1 and 2 before MoveIn
  // puts it into 0.
  for (short number = 0; number <= 2; ++number) {
    if (number != group) groups_[number]->MoveOut(name);
  }
  groups_[group]->MoveIn(name);
  return S_OK;
}

HRESULT CBaseFactory::AddVirtualFields(const std::vector<CBstr>& names) {
  const qv::sys::CriticalSectionLock guard(lock_);
  FieldGroupList& group = *groups_[3];
  for (const CBstr& name : names) {
    // Names before an empty one stay inserted, but this call then does not mark the group filled.
    if (name.IsEmpty()) return E_INVALIDARG;
    group.Insert(name);
  }
  group.SetFilled();
  return S_OK;
}

void CBaseFactory::ClearVirtualFields() {
  const qv::sys::CriticalSectionLock guard(lock_);
  groups_[3]->Clear();
}

std::vector<CBstr> CBaseFactory::VirtualFieldNames() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return *groups_[3]->Names();
}

CBstr CBaseFactory::GetDefaultFieldsText() {
  const qv::sys::CriticalSectionLock guard(lock_);
  std::vector<CBstr> names;
  // With ID, NAME and SUM in group 0 and SUM also in group 3, the text is "ID,NAME".
  for (const CBstr& name : *groups_[0]->Names()) {
    if (!groups_[3]->Contains(name)) names.push_back(name);
  }
  return CBstr::JoinList(names, u',');
}

HRESULT CBaseFactory::GetFieldsText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = GetDefaultFieldsText().AllocSysString();
  return S_OK;
}
