/*
 * Turns the section text into maps of requirement types and entity subtypes, serves look-ups and
 * edits on them, and writes the edits back as change text. A load rebuilds the types but matches
 * subtypes by id against the previous map, so that objects clients hold stay valid. Removed types
 * move to their own map, from which GetChanges builds the delete list. Retired subtypes wait in a
 * list until LetRetiredGo can detach them, which public calls do before taking the object lock,
 * because a subtype's own lock has to be taken first.
 */
#include "client/entities/customization/types/customization_types.h"

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/idl/entity_subtypes.h"

namespace qv::customization::types {
namespace {

// These numbers go out with the QvOLE codes to tell one failure from another. kNoSuchSubtype
// answers for a missing requirement type as well as for a missing subtype.
constexpr UINT kNoSuchSubtype = 457;
constexpr UINT kTypeNotRemovable = 109;
constexpr UINT kTypeInUse = 111;
constexpr UINT kUnexpectedEmptyParameter = 236;
constexpr UINT kNameUsed = 460;

// The entity subtypes of one table, numbered from 1, as the store lists
// them: each item is the subtype's entity subtype object, named by its id.
class CSubtypeCollection final : public ISubtypeCollection {
 public:
  explicit CSubtypeCollection(std::vector<Ref<CCustomizationSubtype>> subtypes) : subtypes_(std::move(subtypes)) {}
  HRESULT Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(subtypes_.size());
    return S_OK;
  }
  // Indexes run from 1, so with three subtypes 1 to 3 are valid, 1 reads subtypes_[0], and 0 or 4
  // gives E_INVALIDARG. The call may make the entity subtype object, which takes the subtype's own
  // lock, so the caller must not hold the customization's object lock. A subtype retired since the
  // collection was built answers E_FAIL here.
  HRESULT Item(LONG index, VARIANT* item) override {
    if (!item) return E_POINTER;
    VariantInit(item);
    if (index < 1 || index > static_cast<LONG>(subtypes_.size())) return E_INVALIDARG;
    IDispatch* object = nullptr;
    const HRESULT hr = subtypes_[static_cast<std::size_t>(index - 1)]->GetEntitySubtype(&object);
    if (FAILED(hr)) return hr;
    // The VARIANT takes over the reference from GetEntitySubtype, so no AddRef is needed. On
    // failure it stays empty, as VariantInit left it.
    item->vt = VT_DISPATCH;
    item->pdispVal = object;
    return S_OK;
  }
  // The item need not come from this collection: whatever offers IEntitySubtype is asked for its
  // id, and other objects return the QueryInterface error with an empty name.
  HRESULT Name(IDispatch* item, CBstr& name) override {
    name = CBstr();
    if (!item) return E_POINTER;
    CComPtr<IEntitySubtype> subtype;
    HRESULT hr = item->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&subtype));
    if (FAILED(hr)) return hr;
    BSTR id = nullptr;
    hr = subtype->get_ID(&id);
    name = CBstr(id, false);
    return hr;
  }
  // The item serves as its own info object and goes back with one more reference, which the caller
  // must release.
  HRESULT Info(IDispatch* item, IDispatch** info) override {
    if (!info) return E_POINTER;
    *info = item;
    if (item) item->AddRef();
    return item ? S_OK : E_POINTER;
  }

 private:
  std::vector<Ref<CCustomizationSubtype>> subtypes_;
};

}  // namespace

// The dereference relies on the section table having an entry called Types.
CCustomizationTypes::CCustomizationTypes() : CCustomizationSection(*FindSection(u"Types")) {}

// Only the retired subtypes still waiting need this. Those in subtypes_ detach in their own
// FinalRelease when their last reference goes.
void CCustomizationTypes::FinalRelease() {
  for (const Ref<CCustomizationSubtype>& subtype : retired_) subtype->DetachEntitySubtype();
}

// The result is null without an owner, and also when the section object is absent or of another
// class, so callers must check it.
std::shared_ptr<CCustomizationTypes> CCustomizationTypes::Of(const std::shared_ptr<CCustomization>& owner) {
  if (!owner) return nullptr;
  return std::dynamic_pointer_cast<CCustomizationTypes>(owner->SectionObject(u"Types"));
}

// Leaves subtypes_, defaults_ and retired_ alone: a load needs the old subtypes to decide which
// objects to reuse and which to retire.
void CCustomizationTypes::Clear() {
  types_.clear();
  removed_.clear();
  nextNumber_ = -100;
}

// Searches only the current types, so the name of a removed type can be used again at once.
bool CCustomizationTypes::IsTypeNameUsedLocked(const CBstr& name) const {
  for (const auto& [number, type] : types_) {
    if (type->NameText().EqualsNoCase(name)) return true;
  }
  return false;
}

HRESULT CCustomizationTypes::LoadFromSection(const CBstr& text) {
  Clear();
  // The types are already cleared at this point, while the earlier subtypes and defaults stay, as
  // they do on each early return before the final moves.
  if (text.IsEmpty()) return S_FALSE;
  CFrec section;
  if (!section.TrySetText(text) || section.ReadRecord() != 1) {
    return Global::MakeQvError(QvOLE_UNEXPECTED, kUnexpectedEmptyParameter, IID_NULL, IID_NULL);
  }
  SetDigest(section.Get(u"DIGEST"));
  CFrec data;
  const CBstr dataText = section.Get(u"DATA");
  if (dataText.IsEmpty() || !data.TrySetText(dataText) || data.ReadRecord() != 1) return S_OK;

  const std::weak_ptr<CCustomization> owner = Owner();
  HRESULT result = S_OK;
  // Built aside from the members, so the old subtypes_ can still be searched while the new map
  // grows.
  std::map<std::u16string, SubtypeMap> loaded;
  std::map<std::u16string, std::u16string> defaults;
  std::vector<Ref<CCustomizationSubtype>> reused;
  for (int i = 0; i < data.GetCount(); ++i) {
    // Each entry is named for an entity and holds nested records as its value. REQ holds
    // requirement types; other names hold the subtypes of that table.
    const CBstr entity = data.GetNameAt(i);
    const CBstr value = data.GetValueAt(i);
    if (entity.EqualsNoCase(CBstr(u"REQ"))) {
      CFrec records;
      if (!records.TrySetText(value)) continue;
      while (records.ReadRecord() == 1) {
        Ref<CReqType> type;
        if (const HRESULT hr = MakeRef(type); FAILED(hr)) return hr;
        // The server's name is kept even when another type has it already,
        // so that no type is left without one; the clash is the load's
        // answer once every type is in. A type whose own load fails stays.
        const bool clash = IsTypeNameUsedLocked(records.Get(u"TPR_NAME"));
        type->LoadFromRecord(owner, records);
        if (clash && SUCCEEDED(result)) result = Fail(QvOLE_INVALID_PARAM, kNameUsed);
        types_.emplace(type->Id(), type);
      }
      continue;
    }
    CFrec records;
    if (!records.TrySetText(value) || records.ReadRecord() != 1) continue;
    // The first record of a table carries its default subtype id, and the loop below reads the
    // remaining records as subtypes. A table with just that first record still gets an entry, with
    // an empty map.
    defaults.emplace(entity.Str(), records.Get(u"DEFAULT_SUBTYPE").Str());
    SubtypeMap& subtypes = loaded[entity.Str()];
    const auto before = subtypes_.find(entity.Str());
    while (records.ReadRecord() == 1) {
      const std::u16string id = records.Get(u"EST_ID").Str();
      // The first record with an id wins. Loading a second one into the same object would
      // overwrite what the first has set.
      if (subtypes.count(id)) continue;
      Ref<CCustomizationSubtype> subtype;
      if (before != subtypes_.end()) {
        // Taking over the old object keeps pointers that clients already hold working, now with
        // the new data.
        if (const auto kept = before->second.find(id); kept != before->second.end()) subtype = kept->second;
      }
      if (!subtype) {
        if (const HRESULT hr = MakeRef(subtype); FAILED(hr)) return hr;
      }
      subtype->LoadFromRecord(owner, entity, records);
      subtypes.emplace(id, subtype);
    }
  }
  // The subtypes the text no longer names are retired.
  for (const auto& [entity, subtypes] : subtypes_) {
    const auto now = loaded.find(entity);
    for (const auto& [id, subtype] : subtypes) {
      // Compares the object as well as the id, since a subtype counts as kept only if this very
      // object is in the new map.
      const bool kept = now != loaded.end() && now->second.count(id) && now->second.at(id).get() == subtype.get();
      if (kept) continue;
      subtype->Retire();
      // Only queued here: the load runs under the object lock, where detaching would take the
      // locks in the wrong order.
      retired_.push_back(subtype);
    }
  }
  subtypes_ = std::move(loaded);
  defaults_ = std::move(defaults);
  return result;
}

// Produces an empty text when there is nothing to send. Otherwise one Req record holds Post, the
// joined change records of the current types, and Delete, the removed numbers.
HRESULT CCustomizationTypes::GetChanges(CBstr& changes) {
  return Guarded([&]() -> HRESULT {
    changes = CBstr();
    const OwnerLock lock(Owner());
    std::u16string post;
    for (const auto& [number, type] : types_) post += type->ChangeRecord().Str();
    std::u16string deleted;
    for (const auto& [number, type] : removed_) {
      // A negative number was given out locally and never reached the server, so there is nothing
      // to delete there. With -100, 5 and 8 removed, the list reads 5,8.
      if (number < 0) continue;
      if (!deleted.empty()) deleted += u",";
      deleted += Decimal(number);
    }
    if (post.empty() && deleted.empty()) return S_OK;
    CFrec req;
    if (!post.empty()) req.Add(u"Post", post);
    if (!deleted.empty()) req.Add(u"Delete", deleted);
    CFrec record;
    record.Add(u"Req", req.WriteText());
    changes = record.WriteText();
    return S_OK;
  });
}

// Builds the complete change text just to see whether it is empty, so it costs as much as
// GetChanges. A failure reports VARIANT_FALSE along with the error.
HRESULT CCustomizationTypes::IsChanged(VARIANT_BOOL* changed) {
  return Guarded([&]() -> HRESULT {
    if (!changed) return E_POINTER;
    CBstr changes;
    const HRESULT hr = GetChanges(changes);
    *changed = SUCCEEDED(hr) && !changes.IsEmpty() ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

HRESULT CCustomizationTypes::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  return static_cast<ICustomizationTypes*>(this)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

void CCustomizationTypes::LetRetiredGo() {
  const auto owner = Owner();
  // A caller further up may already hold the object lock. The retired subtypes then simply wait
  // for a later call.
  if (owner && owner->ObjectLock().HeldByThisThread()) return;
  std::vector<Ref<CCustomizationSubtype>> going;
  {
    const OwnerLock lock(owner);
    // The swap empties the shared list under the lock, so two threads can't detach the same entry,
    // and the slow part runs after the lock is gone.
    going.swap(retired_);
  }
  for (const Ref<CCustomizationSubtype>& subtype : going) subtype->DetachEntitySubtype();
}

// The caller must hold the object lock. An entity type other than 0 gives plain E_FAIL, while an
// unknown number gives the kNoSuchSubtype error.
HRESULT CCustomizationTypes::FindTypeLocked(LONG entityType, LONG number, Ref<CReqType>& type) {
  if (entityType != 0) return E_FAIL;
  const auto found = types_.find(number);
  if (found == types_.end()) return Fail(QvOLE_INVALID_PARAM, kNoSuchSubtype);
  type = found->second;
  return S_OK;
}

// The caller must hold the object lock. Table and id are both matched exactly, and a miss at
// either level gives the same error.
HRESULT CCustomizationTypes::FindSubtypeLocked(const CBstr& entity, const CBstr& id,
                                               Ref<CCustomizationSubtype>& subtype) {
  const auto table = subtypes_.find(entity.Str());
  if (table == subtypes_.end()) return Fail(QvOLE_INVALID_PARAM, kNoSuchSubtype);
  const auto found = table->second.find(id.Str());
  if (found == table->second.end()) return Fail(QvOLE_INVALID_PARAM, kNoSuchSubtype);
  subtype = found->second;
  return S_OK;
}

HRESULT CCustomizationTypes::AddCustomizationType(LONG EntityType, BSTR Name, LONG CreateAsTypeId, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // Has to precede the OwnerLock below; with that lock held, LetRetiredGo would return without
    // doing anything.
    LetRetiredGo();
    if (EntityType != 0) return E_FAIL;
    const OwnerLock lock(Owner());
    const CBstr name(Name, true);
    if (IsTypeNameUsedLocked(name)) return Fail(QvOLE_INVALID_PARAM, kNameUsed);
    Ref<CReqType> from;
    HRESULT hr = FindTypeLocked(EntityType, CreateAsTypeId, from);
    if (FAILED(hr)) return hr;
    Ref<CReqType> type;
    if (FAILED(hr = MakeRef(type))) return hr;
    if (FAILED(hr = type->InitAsCopy(Owner(), nextNumber_, name, *from.get()))) return hr;
    // Moves on only after the copy has succeeded, so a failed attempt uses up no number: the first
    // type added gets -100 and the next -101.
    --nextNumber_;
    types_.emplace(type->Id(), type);
    *pVal = type.Dispatch().Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationTypes::RemoveCustomizationType(LONG EntityType, LONG CustomizationTypeId) {
  try {
    LetRetiredGo();
    // Type 1 is refused before any look-up or server call, whatever EntityType says.
    if (CustomizationTypeId == 1) return Fail(QvOLE_E_REMOVE_TYPE_VALIDATION_FAILED, kTypeNotRemovable);
    OwnerLock lock(Owner());
    Ref<CReqType> type;
    HRESULT hr = FindTypeLocked(EntityType, CustomizationTypeId, type);
    if (FAILED(hr)) return hr;
    // A type added since the load is nothing the server knows of.
    if (CustomizationTypeId >= 0) {
      const auto owner = lock.Owner();
      // Released so that other threads aren't blocked while the server answers. The type reference
      // keeps the object alive meanwhile.
      lock.Release();
      if (!owner) return E_FAIL;
      CFrec request;
      // FindTypeLocked has already refused entity types other than 0, so the name sent is Req.
      request.Add(EntityType == 0 ? u"Req" : u"", Decimal(CustomizationTypeId));
      CBstr answer;
      if (FAILED(hr = owner->ServerCall(CBstr(u"ValidateRemoveType"), request.WriteText(), answer))) return hr;
      CFrec read;
      if (!read.TrySetText(answer) || read.ReadRecord() != 1) return E_FAIL;
      if (!IsYes(read.Get(u"REMOVABLE"))) {
        const CBstr cause = read.Get(u"CAUSE");
        // Only the cause USED, in any letter case, is reported as in use; another or an empty
        // cause becomes not removable.
        return Fail(QvOLE_E_REMOVE_TYPE_VALIDATION_FAILED,
                    cause.EqualsNoCase(CBstr(u"USED")) ? kTypeInUse : kTypeNotRemovable);
      }
    }
    // For a negative number the first lock is still held, and this one is taken on top of it by
    // the same thread.
    const OwnerLock again(Owner());
    const auto found = types_.find(CustomizationTypeId);
    // A reload during the server call may have replaced the type. Only the very object that was
    // checked is moved to removed_; otherwise nothing changes and the call still succeeds.
    if (found != types_.end() && found->second.get() == type.get()) {
      removed_.emplace(CustomizationTypeId, type);
      types_.erase(found);
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationTypes::GetEntityCustomizationTypes(LONG EntityType, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    LetRetiredGo();
    if (EntityType != 0) return E_FAIL;
    const OwnerLock lock(Owner());
    std::vector<CComPtr<IDispatch>> objects;
    // The map orders by number, so types added since the load come first: -101, -100, then 0, 1
    // and so on.
    for (const auto& [number, type] : types_) objects.push_back(type.Dispatch());
    return MakeObjectList(objects, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationTypes::GetEntityCustomizationType(LONG EntityType, LONG CustomizationTypeId, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(Owner());
    Ref<CReqType> type;
    const HRESULT hr = FindTypeLocked(EntityType, CustomizationTypeId, type);
    if (FAILED(hr)) return hr;
    *pVal = type.Dispatch().Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationTypes::GetEntityCustomizationSubtypes(BSTR EntityType, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    LetRetiredGo();
    const OwnerLock lock(Owner());
    std::vector<CComPtr<IDispatch>> objects;
    // An unknown table gives an empty list, unlike the single look-up below, which fails for it.
    if (const auto table = subtypes_.find(CBstr(EntityType, true).Str()); table != subtypes_.end()) {
      for (const auto& [id, subtype] : table->second) objects.push_back(subtype.Dispatch());
    }
    return MakeObjectList(objects, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationTypes::GetEntityCustomizationSubtype(BSTR EntityType, BSTR CustomizationSubtypeId,
                                                           IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(Owner());
    Ref<CCustomizationSubtype> subtype;
    const HRESULT hr = FindSubtypeLocked(CBstr(EntityType, true), CBstr(CustomizationSubtypeId, true), subtype);
    if (FAILED(hr)) return hr;
    *pVal = subtype.Dispatch().Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationTypes::GetDefaultSubtype(BSTR EntityType, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(Owner());
    const CBstr entity(EntityType, true);
    const auto id = defaults_.find(entity.Str());
    const auto table = subtypes_.find(entity.Str());
    // Having no default is a normal answer: S_OK with a null object. A default id that names no
    // loaded subtype fails in FindSubtypeLocked instead.
    if (id == defaults_.end() || id->second.empty() || table == subtypes_.end() || table->second.empty()) return S_OK;
    Ref<CCustomizationSubtype> subtype;
    const HRESULT hr = FindSubtypeLocked(entity, CBstr(id->second), subtype);
    if (FAILED(hr)) return hr;
    *pVal = subtype.Dispatch().Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Returns a snapshot: references are copied under the object lock and the collection is used
// without it, as its Item needs. Later loads don't alter its length.
HRESULT CCustomizationTypes::Subtypes(const CBstr& table, std::shared_ptr<ISubtypeCollection>& subtypes) {
  subtypes.reset();
  try {
    LetRetiredGo();
    std::vector<Ref<CCustomizationSubtype>> items;
    {
      const OwnerLock lock(Owner());
      if (const auto found = subtypes_.find(table.Str()); found != subtypes_.end()) {
        for (const auto& [id, subtype] : found->second) items.push_back(subtype);
      }
    }
    subtypes = std::make_shared<CSubtypeCollection>(std::move(items));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Absence is S_FALSE, which passes SUCCEEDED, so callers must compare with S_OK.
HRESULT CCustomizationTypes::HasEntityCustomizationType(LONG entityType, LONG typeId) {
  return Guarded([&]() -> HRESULT {
    if (entityType != 0) return E_FAIL;
    const OwnerLock lock(Owner());
    return types_.count(typeId) ? S_OK : S_FALSE;
  });
}

// Ignores each type's result, so one that fails doesn't keep the field in the types after it.
HRESULT CCustomizationTypes::RemoveFieldFromTypes(LONG entityType, const CBstr& field) {
  return Guarded([&]() -> HRESULT {
    if (entityType != 0) return E_FAIL;
    const OwnerLock lock(Owner());
    for (const auto& [number, type] : types_) type->RemoveFieldLocked(field);
    return S_OK;
  });
}

// Only type 0 receives the field. Other entity types are accepted and ignored, where
// RemoveFieldFromTypes refuses them.
HRESULT CCustomizationTypes::AddFieldToTypeZero(LONG entityType, const CBstr& field) {
  return Guarded([&]() -> HRESULT {
    if (entityType != 0) return S_OK;
    const OwnerLock lock(Owner());
    const auto found = types_.find(0);
    if (found == types_.end()) return Fail(QvOLE_INVALID_PARAM, kNoSuchSubtype);
    return found->second->AddFieldLocked(field, nullptr);
  });
}

HRESULT CCustomizationTypes::AddFieldToTypes(LONG entityType, const CBstr& field) {
  return Guarded([&]() -> HRESULT {
    if (entityType != 0) return S_OK;
    const OwnerLock lock(Owner());
    for (const auto& [number, type] : types_) {
      // Stops at the first failure, and the types handled before it keep the field.
      if (const HRESULT hr = type->AddFieldLocked(field, nullptr); FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

// The strict form of RemoveFieldFromTypes: the first failing type ends the loop and its error is
// returned, with earlier types already changed.
HRESULT CCustomizationTypes::RemoveFieldFromAllTypes(LONG entityType, const CBstr& field) {
  return Guarded([&]() -> HRESULT {
    if (entityType != 0) return S_OK;
    const OwnerLock lock(Owner());
    for (const auto& [number, type] : types_) {
      if (const HRESULT hr = type->RemoveFieldLocked(field); FAILED(hr)) return hr;
    }
    return S_OK;
  });
}

HRESULT CCustomizationTypes::AddColumnToType(LONG typeId, const CBstr& column) {
  return Guarded([&]() -> HRESULT {
    const OwnerLock lock(Owner());
    Ref<CReqType> type;
    const HRESULT hr = FindTypeLocked(0, typeId, type);
    if (FAILED(hr)) return hr;
    return type->AddFieldLocked(column, nullptr);
  });
}

HRESULT CCustomizationTypes::AddColumnToAllTypes(const CBstr& column) { return AddFieldToTypes(0, column); }

// Uses the lenient removal, so that a type lacking the column can't end the loop early.
HRESULT CCustomizationTypes::RemoveColumnFromAllTypes(const CBstr& column) { return RemoveFieldFromTypes(0, column); }

std::shared_ptr<CCustomizationSection> MakeTypesSection() { return MakeSectionObject<CCustomizationTypes>(); }

}  // namespace qv::customization::types
