/*
 * Turns the section text into lists of attribute objects, one per entity name, and hands those
 * lists to clients. The text is read as three nested records: the section, its DATA with one value
 * per entity, and in each value the attribute rows. A load empties the map first, so a failed load
 * leaves no lists from the one before. Loading and lookup both run under the owner's lock.
 */
#include "client/entities/customization/types/entity_attributes.h"

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"

namespace qv::customization::types {

void CCustomizationEntityAttribute::Set(const CBstr& id, const CBstr& name, const CBstr& defaultValue) {
  id_ = id;
  name_ = name;
  defaultValue_ = defaultValue;
}

CCustomizationEntityAttributes::CCustomizationEntityAttributes()
    : CCustomizationSection(*FindSection(u"EntityAttributes")) {}

HRESULT CCustomizationEntityAttributes::LoadFromSection(const CBstr& text) {
  try {
    const OwnerLock lock(Owner());
    Clear();
    // Set before any check, so a text refused early is not taken for a loaded section.
    SetDigest(CBstr(kNeverLoadedDigest));
    if (text.IsEmpty()) return E_INVALIDARG;
    HRESULT hr = CCustomizationSection::LoadFromSection(text);
    if (FAILED(hr)) return hr;
    CFrec section;
    if (!section.TrySetText(text) || section.ReadRecord() != 1) return S_OK;
    CFrec entities;
    const CBstr data = section.Get(u"DATA");
    if (data.IsEmpty() || !entities.TrySetText(data) || entities.ReadRecord() != 1) return S_OK;
    for (int i = 0; i < entities.GetCount(); ++i) {
      CFrec rows;
      // An entity whose value holds no readable record is skipped and gets no list, so a lookup of
      // it gives null.
      if (!rows.TrySetText(entities.GetValueAt(i)) || rows.ReadRecord() != 1) continue;
      CComPtr<IList> list;
      if (FAILED(hr = CVariantList::CreateList(&list))) return hr;
      do {
        // Short rows are allowed: a row of two values gives an empty default value.
        const auto value = [&](int index) { return index < rows.GetCount() ? rows.GetValueAt(index) : CBstr(); };
        Ref<CCustomizationEntityAttribute> attribute;
        if (FAILED(hr = MakeRef(attribute))) return hr;
        attribute->Set(value(0), value(1), value(2));
        VARIANT item;
        VariantInit(&item);
        item.vt = VT_DISPATCH;
        const CComPtr<IDispatch> object = attribute.Dispatch();
        // The variant only borrows the pointer; object owns the reference, so item is not cleared.
        item.pdispVal = object.get();
        if (FAILED(hr = list->Add(item))) return hr;
      } while (rows.ReadRecord() == 1);
      // The first list of a name stays.
      lists_.emplace(entities.GetNameAt(i).Str(), list);
    }
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationEntityAttributes::GetEntityAttributes(BSTR EntityName, IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(Owner());
    const auto found = lists_.find(CBstr(EntityName, true).Str());
    // The temporary takes its own reference and Detach passes it to the caller; the map keeps its
    // own.
    if (found != lists_.end()) *pVal = CComPtr<IList>(found->second).Detach();
    return S_FALSE;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationEntityAttributes::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  return static_cast<ICustomizationEntityAttributes*>(this)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

}  // namespace qv::customization::types
