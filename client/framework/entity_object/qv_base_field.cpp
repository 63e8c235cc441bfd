/*
 * Keeps the state of one entity: its id and key, field values and groups, required flags and list
 * roots. Work on that state runs under the entity's re-entrant lock, so the services, called with
 * it held, can come back into the entity on the same thread. Field groups have to be handed over
 * before flags or roots are needed, since both are filled from the names the groups made known.
 * Overrides for this one entity sit in the same maps as the metadata's answers, and a restore
 * reads the metadata again.
 */
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/entity_object/own_changes.h"

#include <algorithm>
#include <string>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/framework/entity/virtual_ids.h"
#include "client/framework/entity_object/neighborhood_argument.h"
#include "client/idl/entity_base.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/case.h"

// Orders the override maps without regard to case, so "Status" and "STATUS" share one entry.
bool CQvBaseField::NoCaseLess::operator()(const CBstr& a, const CBstr& b) const {
  return qv::text::CompareNoCase(a.View(), b.View()) < 0;
}

CQvBaseField::CQvBaseField(const EntityTypeInfo& typeInfo, IEntityServices& services)
    : typeInfo_(typeInfo), services_(services) {
  VariantInit(&id_);
}

CQvBaseField::~CQvBaseField() {
  // The registry must not go on naming an entity that is gone; the registration is dropped under
  // the key it was last made with.
  if (subscribed_ && project_) project_->Unsubscribe(this, subscriptionKey_);
  VariantClear(&id_);
}

// The scan runs over the format alone, so a "%s" inside an argument stays as text. "%s of %s" with
// "A" and "BUG" gives "A of BUG"; a "%" not followed by "s" is copied as it is.
HRESULT CQvBaseField::Fail(LONG code, std::u16string_view format, std::u16string_view arg1,
                           std::u16string_view arg2) const {
  std::u16string text;
  int used = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
      text += used++ == 0 ? arg1 : arg2;
      ++i;
    } else {
      text += format[i];
    }
  }
  return Global::MakeQvError(code, text.c_str(), typeInfo_.typeGuid, IID_IBaseField);
}

// ---- set up -------------------------------------------------------------

void CQvBaseField::InitializeState(bool isVirtual, bool isNew, bool hasVirtualFather, const VARIANT& id,
                                   bool dataHiding) {
  const qv::sys::CriticalSectionLock guard(lock_);
  SetState(isVirtual, isNew, hasVirtualFather, id, dataHiding);
  // A registration follows a new key.
  if (subscribed_ && subscriptionKey_.text != GetKeyText()) Subscribe(subscriptionParent_);
}

// Runs under the lock and ends in one of three ways: a virtual entity gets a fresh number, an id
// that parses as a key text replaces key_, and another id is copied as it came. id is read after
// id_ was cleared, so it must not refer to the entity's own id_.
void CQvBaseField::SetState(bool isVirtual, bool isNew, bool hasVirtualFather, const VARIANT& id, bool dataHiding) {
  virtual_ = isVirtual;
  new_ = isNew;
  hasVirtualFather_ = hasVirtualFather;
  // The next question about a required flag fills the map again; entries already there keep their
  // value.
  requiredMapPending_ = true;
  dataHiding_ = dataHiding;
  VariantClear(&id_);
  // A plain id keeps the key the entity has, which follows it (GetKeyText);
  // a key text brings its own.
  if (isVirtual) {
    id_.vt = VT_I4;
    id_.lVal = NextVirtualId(typeInfo_.typeNumber);
    return;
  }
  std::unique_ptr<CExtensibleID> given = CExtensibleID::Parse(CBstr(id));
  if (!given) {
    VariantCopy(&id_, &id);
    return;
  }
  key_ = std::move(given);
  id_.vt = VT_I4;
  id_.lVal = key_->GetId();
  // A type whose key type is not VT_I4 keeps the key's number as text: 12 becomes "12".
  if (typeInfo_.keyType != VT_I4) VariantChangeType(&id_, &id_, 0, VT_BSTR);
}

HRESULT CQvBaseField::SetFieldGroup(const std::vector<CBstr>* names, LONG changeCount, int group) {
  if (!names) return E_POINTER;
  if (group < 0 || group >= kFieldGroups) return E_INVALIDARG;
  const qv::sys::CriticalSectionLock guard(lock_);
  FieldGroup& slot = groups_[group];
  // The list is compared by address and change count, not by content, so a list edited in place is
  // taken up again only when its count differs too.
  if (slot.names == names && slot.changeCount == changeCount) return S_OK;
  // Only the pointer is kept and GetFieldGroupNames reads through it later, so the list must live
  // as long as the entity may use it.
  slot.names = names;
  slot.changeCount = changeCount;
  for (const CBstr& name : *names) fields_.AddOrRegroup(name, group);
  return S_OK;
}

CBstr CQvBaseField::GetFieldGroupNames(int group) {
  if (group < 0 || group >= kFieldGroups) return {};
  const qv::sys::CriticalSectionLock guard(lock_);
  std::vector<CBstr> names;
  if (group == CFieldValueMap::kVirtualGroup) {
    // The names a single fetch reads besides the virtual ones.
    const std::vector<CBstr>* virtualNames = groups_[CFieldValueMap::kVirtualGroup].names;
    if (groups_[0].names) {
      for (const CBstr& name : *groups_[0].names) {
        // Names are matched without regard to case: group 0 with A, B, C and a virtual group with
        // b give "A,C".
        const bool isVirtual = virtualNames && std::any_of(virtualNames->begin(), virtualNames->end(),
                                                           [&](const CBstr& v) { return v.EqualsNoCase(name); });
        if (!isVirtual) names.push_back(name);
      }
    }
  } else if (groups_[group].names) {
    names = *groups_[group].names;
  }
  return CBstr::JoinList(names, u',');
}

namespace {

// The bounds of the page of index among count ids. A type may come with no
// usable page size (an extension's); its list is then one page rather than
// a division by zero.
std::pair<std::size_t, std::size_t> PageOf(std::size_t count, LONG index, LONG pageSize) {
  if (pageSize < 1) return {0, count};
  const auto page = static_cast<std::size_t>(pageSize);
  // Integer division finds the start of the page: index 130 with pages of 100 among 250 ids gives
  // 100 to 200, and index 230 gives 200 to 250. The min keeps an index past the end inside the
  // list: 300 gives the empty range 250 to 250.
  const std::size_t begin = std::min(count, static_cast<std::size_t>(index) / page * page);
  return {begin, std::min(count, begin + page)};
}

}  // namespace

HRESULT CQvBaseField::SetNeighborhood(const std::vector<CBstr>* ids, LONG index) {
  if (!ids) return E_POINTER;
  if (index < 0) return E_INVALIDARG;
  const qv::sys::CriticalSectionLock guard(lock_);
  // Neither case is an error, and an empty list leaves the earlier neighborhood in place.
  if (virtual_ || ids->empty()) return S_OK;
  const auto [begin, end] = PageOf(ids->size(), index, typeInfo_.fetchChunkSize);
  neighborhood_.assign(ids->begin() + static_cast<std::ptrdiff_t>(begin),
                       ids->begin() + static_cast<std::ptrdiff_t>(end));
  return S_OK;
}

HRESULT CQvBaseField::_SetNeighborhood_(const VARIANT& argument, LONG index) {
  const std::vector<VARIANT>* ids = ReadNeighborhoodArgument(argument);
  if (!ids) return E_POINTER;
  if (index < 0) return E_INVALIDARG;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (virtual_ || ids->empty()) return S_OK;
  const auto [begin, end] = PageOf(ids->size(), index, typeInfo_.fetchChunkSize);
  // The page is built aside and then moved in, so neighborhood_ keeps the old ids should a
  // conversion throw.
  std::vector<CBstr> page;
  page.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) page.emplace_back(CBstr::FromVariant((*ids)[i]));
  neighborhood_ = std::move(page);
  return S_OK;
}

// Returns a copy, so the caller can go through the ids after the lock is let go.
std::vector<CBstr> CQvBaseField::Neighborhood() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return neighborhood_;
}

// ---- identity and flags ---------------------------------------------------

HRESULT CQvBaseField::get_ID(VARIANT* id) {
  if (!id) return E_POINTER;
  const qv::sys::CriticalSectionLock guard(lock_);
  // The caller's VARIANT is initialised, not cleared, so anything it held is not freed here. The
  // caller owns the copy and has to clear it.
  VariantInit(id);
  return VariantCopy(id, &id_);
}

HRESULT CQvBaseField::get_AutoPost(VARIANT_BOOL* autoPost) {
  if (!autoPost) return E_POINTER;
  const qv::sys::CriticalSectionLock guard(lock_);
  *autoPost = autoPost_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvBaseField::put_AutoPost(VARIANT_BOOL autoPost) {
  const qv::sys::CriticalSectionLock guard(lock_);
  // Only VARIANT_TRUE (-1) switches it on; a plain 1 counts as off.
  autoPost_ = autoPost == VARIANT_TRUE;
  return S_OK;
}

HRESULT CQvBaseField::get_AutoUnlock(VARIANT_BOOL* autoUnlock) {
  if (!autoUnlock) return E_POINTER;
  const qv::sys::CriticalSectionLock guard(lock_);
  *autoUnlock = autoUnlock_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvBaseField::put_AutoUnlock(VARIANT_BOOL autoUnlock) {
  const qv::sys::CriticalSectionLock guard(lock_);
  autoUnlock_ = autoUnlock == VARIANT_TRUE;
  return S_OK;
}

// Without a key the id itself is the text. Otherwise this may write to key_ as well as read it, so
// it needs the lock. An id kept as text leaves the key's number alone.
CBstr CQvBaseField::GetKeyText() {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!key_) return CBstr(CBstr::FromVariant(id_));
  // A CREATE gives the entity its real id: the key follows it.
  if (id_.vt == VT_I4 && key_->GetId() != id_.lVal) key_->SetId(id_.lVal);
  return key_->ToString();
}

void CQvBaseField::AddVersionOrBaseline(CFrec& request) {
  const qv::sys::CriticalSectionLock guard(lock_);
  // While the entity has no key, both casts give null and the request stays as it was.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key_.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key_.get())) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
}

HRESULT CQvBaseField::get_Virtual(VARIANT_BOOL* isVirtual) {
  if (!isVirtual) return E_POINTER;
  const qv::sys::CriticalSectionLock guard(lock_);
  *isVirtual = virtual_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvBaseField::get_Modified(VARIANT_BOOL* modified) {
  if (!modified) return E_POINTER;
  *modified = AnyModified() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

bool CQvBaseField::AnyModified() {
  const qv::sys::CriticalSectionLock guard(lock_);
  // The field map is asked first, so a class's own changes are looked up only when no field is
  // modified. HasOwnChanges expects the lock, which is held here.
  return fields_.AnyModified() || HasOwnChanges(*this);
}

// ---- the map ----------------------------------------------------------------

void CQvBaseField::ApplyRecord(const CBstr& recordText) {
  const qv::sys::CriticalSectionLock guard(lock_);
  fields_.ApplyRecord(recordText);
}

void CQvBaseField::SetLoadedFieldValue(const CBstr& name, const CBstr& value) {
  const qv::sys::CriticalSectionLock guard(lock_);
  fields_.SetLoaded(name, value);
}

void CQvBaseField::SetFieldValueKeepOriginal(const CBstr& name, const CBstr& value) {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (fields_.SetValue(name, value)) fields_.SetKept(name);
}

void CQvBaseField::ClearFieldModified(const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(lock_);
  fields_.ClearModified(name);
}

bool CQvBaseField::IsFieldModified(const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(lock_);
  return fields_.IsModified(name);
}

bool CQvBaseField::IsFieldLoaded(const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(lock_);
  // Values a list left for the entity count as loaded, as a read would find.
  TakeCachedRecord();
  return fields_.IsLoaded(name);
}

HRESULT CQvBaseField::_UndoField(const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(lock_);
  // The value goes back first, so OnUndoField runs on the undone field, and its result becomes the
  // method's.
  fields_.UndoEntry(name);
  return OnUndoField(name);
}

int CQvBaseField::GetValueAndGroup(const CBstr& name, CBstr& value, int& group) {
  const qv::sys::CriticalSectionLock guard(lock_);
  return fields_.GetValueAndGroup(name, value, group);
}

std::vector<std::pair<CBstr, CBstr>> CQvBaseField::ModifiedFields() {
  const qv::sys::CriticalSectionLock guard(lock_);
  std::vector<std::pair<CBstr, CBstr>> modified;
  fields_.CollectModified(modified);
  return modified;
}

HRESULT CQvBaseField::Undo() {
  const qv::sys::CriticalSectionLock guard(lock_);
  // The names are undone one after the other and OnUndo then runs once for them all; OnUndoField
  // is not called here.
  for (const CBstr& name : fields_.Names()) fields_.UndoEntry(name);
  return OnUndo();
}

// ---- what the services do for the entity ----------------------------------

HRESULT CQvBaseField::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  const qv::sys::CriticalSectionLock guard(lock_);
  // The service answers into a local, and the caller's flag, already false, changes only on
  // success.
  bool isLocked = false;
  const HRESULT hr = services_.IsEntityLocked(*this, isLocked);
  if (SUCCEEDED(hr)) *locked = isLocked ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CQvBaseField::LockObject(VARIANT_BOOL* changed) {
  // A caller that does not need the answer may pass null; after a failure the flag stays false.
  if (changed) *changed = VARIANT_FALSE;
  const qv::sys::CriticalSectionLock guard(lock_);
  bool wasChanged = false;
  const HRESULT hr = services_.LockEntityReportingChange(*this, wasChanged);
  if (SUCCEEDED(hr) && changed) *changed = wasChanged ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CQvBaseField::UnLockObject() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return services_.UnlockEntity(*this);
}

HRESULT CQvBaseField::GetLockParams(CBstr& user, CBstr& machine) {
  user = CBstr();
  machine = CBstr();
  const qv::sys::CriticalSectionLock guard(lock_);
  return services_.GetEntityLockParams(*this, user, machine);
}

HRESULT CQvBaseField::Refresh() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return services_.RefreshEntity(*this);
}

HRESULT CQvBaseField::RefreshField(const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(lock_);
  return services_.RefreshEntityField(*this, name);
}

// Takes no lock, because PostEx must be entered without it. The call is virtual, so a class that
// replaces PostEx gets its own post here too.
HRESULT CQvBaseField::Post() { return PostEx(nullptr, true, 0); }

// ---- required flags and roots ---------------------------------------------

void CQvBaseField::PrepareRequiredMap() {
  // Called under the lock. One pass serves until SetState asks for another, and it covers the
  // names known at that moment.
  if (!requiredMapPending_) return;
  requiredMapPending_ = false;
  for (const CBstr& name : fields_.Names()) {
    CBstr flag;
    if (services_.FieldProperty(name, u"SF_IS_REQUIRED", flag) != S_OK) continue;
    // A flag the caller set before the first need stays.
    required_.emplace(name, flag.IsYes() ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

// A name without an entry counts as not required, so PrepareRequiredMap has to run before this is
// asked.
bool CQvBaseField::RequiredOf(const CBstr& name) {
  const auto found = required_.find(name);
  return found != required_.end() && found->second == VARIANT_TRUE;
}

namespace {

// The metadata's root of a field; false when it names none.
bool MetadataRoot(IEntityServices& services, const CBstr& field, LONG& id) {
  CBstr root;
  // Blank text answers false, as does text that is no number further down, and id is then left
  // alone; "1204" gives 1204.
  if (services.FieldProperty(field, u"SF_ROOT_ID", root) != S_OK || root.IsBlank()) return false;
  VARIANT text;
  VARIANT number;
  VariantInit(&text);
  VariantInit(&number);
  root.CopyToVariant(&text);
  const bool read = SUCCEEDED(VariantChangeType(&number, &text, 0, VT_I4));
  // Only text can own memory; number holds a plain LONG and needs no clearing.
  VariantClear(&text);
  if (read) id = number.lVal;
  return read;
}

}  // namespace

void CQvBaseField::FillRoots() {
  // A map with any entry counts as filled, so a method that sets a root must call this before it
  // adds its own entry, or the other fields would lose theirs.
  if (!roots_.empty()) return;
  for (const CBstr& field : fields_.Names()) {
    LONG id = -1;
    if (MetadataRoot(services_, field, id)) roots_.emplace(field, id);
  }
}

LONG CQvBaseField::RootOf(const CBstr& name) {
  FillRoots();
  const auto found = roots_.find(name);
  return found == roots_.end() ? -1 : found->second;
}

HRESULT CQvBaseField::_SetRoot_(const CBstr& name, IDispatch* node) {
  if (!node) {
    // A workflow script may take a field's list root away for this entity:
    // the field then has none until its root is set or restored.
    const qv::sys::CriticalSectionLock guard(lock_);
    FillRoots();
    // The entry is set to -1 rather than erased: if erasing left the map empty, the next FillRoots
    // would bring the metadata's root back.
    roots_[name] = -1;
    return S_OK;
  }
  VARIANT id;
  VARIANT number;
  VariantInit(&id);
  VariantInit(&number);
  // The node is another object, so it is asked before the entity's lock is taken. A failure
  // returns with the roots unchanged.
  HRESULT hr = qv::com::GetProperty(node, u"NodeID", &id);
  if (SUCCEEDED(hr)) hr = VariantChangeType(&number, &id, 0, VT_I4);
  VariantClear(&id);
  if (FAILED(hr)) return hr;
  const qv::sys::CriticalSectionLock guard(lock_);
  // The metadata's roots of the other fields stay in force.
  FillRoots();
  roots_[name] = number.lVal;
  return S_OK;
}

HRESULT CQvBaseField::_GetRoot_(const CBstr& name, IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  LONG id = -1;
  {
    const qv::sys::CriticalSectionLock guard(lock_);
    id = RootOf(name);
  }
  // A negative id means no root, answered with null and S_OK. The tree is asked for the node with
  // the lock let go.
  if (id < 0) return S_OK;
  return services_.TreeNode(id, node);
}

HRESULT CQvBaseField::_RestoreRoot_(const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(lock_);
  FillRoots();
  LONG id = -1;
  // Reads the metadata directly, since the map may hold an override for this field; when the
  // metadata names no root, the entry goes.
  if (MetadataRoot(services_, name, id)) {
    roots_[name] = id;
  } else {
    roots_.erase(name);
  }
  return S_OK;
}

HRESULT CQvBaseField::_SetRequired_(const CBstr& name, VARIANT_BOOL required) {
  const qv::sys::CriticalSectionLock guard(lock_);
  PrepareRequiredMap();
  // Any value but VARIANT_FALSE means required, so a plain 1 is stored as VARIANT_TRUE, the one
  // value RequiredOf accepts.
  required_[name] = required == VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT CQvBaseField::_GetRequired_(const CBstr& name, VARIANT_BOOL* required) {
  if (!required) return E_POINTER;
  const qv::sys::CriticalSectionLock guard(lock_);
  PrepareRequiredMap();
  *required = RequiredOf(name) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvBaseField::_RestoreRequired_(const CBstr& name) {
  const qv::sys::CriticalSectionLock guard(lock_);
  PrepareRequiredMap();
  CBstr flag;
  const HRESULT hr = services_.FieldProperty(name, u"SF_IS_REQUIRED", flag);
  // A failed question keeps the flag as it is. S_FALSE is no failure, so the flag is then set from
  // the text that came with it.
  if (FAILED(hr)) return hr;
  required_[name] = flag.IsYes() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

bool HasOwnChanges(CQvBaseField& entity) {
  // A cast across to a sister base class, possible at run time because the entity is polymorphic;
  // it gives null for a class that does not derive from IOwnChanges.
  auto* own = dynamic_cast<IOwnChanges*>(&entity);
  return own && own->HasOwnChanges();
}
