/*
 * Holds one subtype's data and answers COM clients from it. LoadFromRecord fills the name, id,
 * attributes and typed fields, and the getters read them under the owner's lock, refusing with
 * E_FAIL once the subtype is retired. The two field getters call Freshen first, so fields follow
 * later changes to their definitions. GetEntitySubtype makes a bound companion object on demand
 * and DetachEntitySubtype undoes the binding; both take subtypeLock_, which must come before the
 * owner's lock.
 */
#include "client/entities/customization/types/customization_subtype.h"

#include "client/entities/customization/types/customization_types.h"
#include "client/entities/customization/types/fields_view.h"
#include "client/framework/entity_subtype/entity_subtype.h"

namespace qv::customization::types {
namespace {

// The three values of a record, by position.
CBstr ValueAt(const CFrec& record, int index) { return index < record.GetCount() ? record.GetValueAt(index) : CBstr(); }

}  // namespace

// A client may still hold the companion object, so the tie is cut while this object is still
// whole.
void CCustomizationSubtype::FinalRelease() { DetachEntitySubtype(); }

void CCustomizationSubtype::DetachEntitySubtype() {
  if (!bound_.load()) return;
  // Declared outside the locked block so that, if this is the last reference, it is dropped after
  // subtypeLock_ is released.
  CComPtr<IEntitySubtype> detached;
  {
    const std::lock_guard guard(subtypeLock_);
    detached = std::move(entitySubtype_);
    if (!detached) return;
    CComPtr<_IEntitySubtypeInternal> binding;
    if (SUCCEEDED(detached->QueryInterface(_IEntitySubtypeInternal::kIid, reinterpret_cast<void**>(&binding)))) {
      binding->DetachSubtype();
    }
  }
}

HRESULT CCustomizationSubtype::LoadFromRecord(std::weak_ptr<CCustomization> owner, const CBstr& entity,
                                              const CFrec& record) {
  owner_ = std::move(owner);
  entity_ = entity;
  retired_ = false;
  fields_.clear();
  attributesById_.clear();
  attributesByName_.clear();
  // Reset first: if a later step fails, Freshen sees the never-loaded value and leaves the
  // half-loaded fields alone.
  fieldsDigest_ = CBstr(kNeverLoadedDigest);
  name_ = record.Get(u"EST_NAME");
  id_ = record.Get(u"EST_ID");

  const CBstr attributes = record.Get(u"SUBTYPEATTRIBUTES");
  if (!attributes.IsEmpty()) {
    CFrec rows;
    if (rows.TrySetText(attributes)) {
      while (rows.ReadRecord() == 1) {
        // A row holds id, name and value at positions 0, 1 and 2. A row with only two entries
        // yields an empty value, and a repeated id or name keeps its first value, since emplace
        // does not overwrite.
        const CBstr value = ValueAt(rows, 2);
        attributesById_.emplace(ValueAt(rows, 0).Str(), value.Str());
        attributesByName_.emplace(ValueAt(rows, 1).Str(), value.Str());
      }
    }
  }

  HRESULT hr = LoadTypedFields(owner_, record.Get(u"TypedFields"), true, fields_);
  if (FAILED(hr)) return hr;

  // The fields that belong to every subtype of the table.
  FieldsView view(owner_.lock());
  std::vector<CComPtr<IDispatch>> tableFields;
  if (FAILED(hr = view.TableFields(entity_, tableFields))) return hr;
  for (const CComPtr<IDispatch>& field : tableFields) {
    bool crossSubtype = false;
    // A field whose flag can't be read is passed over, while an unreadable column name below fails
    // the load.
    if (FAILED(FieldFlag(field.get(), u"IsCrossSubtype", crossSubtype)) || !crossSubtype) continue;
    CBstr column;
    if (FAILED(hr = FieldText(field.get(), u"ColumnName", column))) return hr;
    // A typed field made from the record wins over the table's entry for the same column.
    if (fields_.count(column.Str())) continue;
    Ref<CTypedField> typed;
    if (FAILED(hr = MakeRef(typed))) return hr;
    typed->InitForField(owner_, id_, entity_, column, false);
    fields_.emplace(column.Str(), typed);
  }
  // Stored only once every field is in, from the view that listed them, as the baseline Freshen
  // compares with.
  fieldsDigest_ = view.Digest();
  return S_OK;
}

void CCustomizationSubtype::Freshen() {
  if (fieldsDigest_.EqualsNoCase(CBstr(kNeverLoadedDigest))) return;
  const CBstr current = FieldsView(owner_.lock()).Digest();
  if (current.Str() == fieldsDigest_.Str()) return;
  for (auto& [column, field] : fields_) {
    // Stopping here keeps the old digest, so the next getter call tries all the fields again,
    // including those already refreshed.
    if (FAILED(field->Refresh())) return;
  }
  fieldsDigest_ = current;
}

HRESULT CCustomizationSubtype::get_ID(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const OwnerLock lock(owner_);
    if (retired_) return E_FAIL;
    return CopyText(id_, pVal);
  });
}

HRESULT CCustomizationSubtype::get_Name(BSTR* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const OwnerLock lock(owner_);
    if (retired_) return E_FAIL;
    return CopyText(name_, pVal);
  });
}

HRESULT CCustomizationSubtype::get_Fields(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(owner_);
    if (retired_) return E_FAIL;
    Freshen();
    return FieldObjectList(fields_, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationSubtype::GetField(BSTR ColumnName, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(owner_);
    if (retired_) return E_FAIL;
    Freshen();
    return FieldObjectNamed(fields_, ColumnName, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationSubtype::GetEntitySubtype(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // Held through the whole making, so two first callers can't each bind an object of their own.
    const std::lock_guard guard(subtypeLock_);
    CBstr entity;
    {
      // The owner's lock covers only this check and copy, and is let go before the companion is
      // made.
      const OwnerLock lock(owner_);
      if (retired_) return E_FAIL;
      entity = entity_;
    }
    if (!entitySubtype_) {
      const auto types = CCustomizationTypes::Of(owner_.lock());
      CRemApiLinkXPtr link = types ? types->Link() : CRemApiLinkXPtr();
      CComPtr<IEntitySubtype> made;
      HRESULT hr = CEntitySubtype::Create(&made);
      if (FAILED(hr)) return hr;
      CComPtr<_IEntitySubtypeInternal> binding;
      if (FAILED(hr = made->QueryInterface(_IEntitySubtypeInternal::kIid, reinterpret_cast<void**>(&binding)))) {
        return hr;
      }
      VARIANT linkArg;
      VariantInit(&linkArg);
      // The argument carries the address of the local link, which must therefore stay in scope
      // until Initialize returns.
      linkArg.vt = VT_BYREF;
      linkArg.byref = &link;
      BSTR table = entity.AllocSysString();
      hr = binding->Initialize(linkArg, table, static_cast<ICustomizationSubtype*>(this));
      SysFreeString(table);
      if (FAILED(hr)) return hr;
      // Kept only after Initialize succeeds; a failed attempt leaves the member null and the next
      // call starts afresh.
      entitySubtype_ = made;
      bound_.store(true);
    }
    return entitySubtype_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationSubtype::GetAttributeValue(BSTR EntityAttrId, VARIANT* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    const OwnerLock lock(owner_);
    if (retired_) return E_FAIL;
    const auto found = attributesById_.find(CBstr(EntityAttrId, true).Str());
    // An unknown id is no error: the caller gets S_FALSE and an empty VARIANT. Keys match exactly,
    // letter case included.
    if (found == attributesById_.end()) return S_FALSE;
    CBstr(found->second).CopyToVariant(pVal);
    return S_OK;
  });
}

HRESULT CCustomizationSubtype::GetAttributeValueByName(BSTR EntityAttrName, VARIANT* pVal) {
  return Guarded([&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    VariantInit(pVal);
    const OwnerLock lock(owner_);
    if (retired_) return E_FAIL;
    const auto found = attributesByName_.find(CBstr(EntityAttrName, true).Str());
    if (found == attributesByName_.end()) return S_FALSE;
    CBstr(found->second).CopyToVariant(pVal);
    return S_OK;
  });
}

}  // namespace qv::customization::types
