/*
 * Keeps the DATA of two sections as plain text and gives it out unparsed. CModelTextSection does
 * the loading and the reading for both; the derived classes add only their section name and their
 * own COM interface, whose getter ends in ModelText.
 */
#include "client/entities/customization/types/model_sections.h"

#include "client/core/records/frec.h"

namespace qv::customization::types {

HRESULT CModelTextSection::LoadFromSection(const CBstr& text) {
  const OwnerLock lock(Owner());
  if (text.IsEmpty()) {
    Clear();
    SetDigest(CBstr(kNeverLoadedDigest));
    return E_INVALIDARG;
  }
  // The common load keeps the digest (or fails for a text without a
  // record); the model is DATA as it came.
  const HRESULT hr = CCustomizationSection::LoadFromSection(text);
  if (FAILED(hr)) {
    // A failed load also resets the digest, so that the section does not pass for loaded.
    SetDigest(CBstr(kNeverLoadedDigest));
    return hr;
  }
  CFrec record;
  // The text is read a second time here because LoadRows does nothing in this class and DATA is
  // wanted as one piece.
  if (record.TrySetText(text) && record.ReadRecord() == 1) model_ = record.Get(u"DATA");
  return S_OK;
}

HRESULT CModelTextSection::ModelText(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const OwnerLock lock(Owner());
    return CopyText(model_, pVal);
  } catch (...) {
    return FailCaught();
  }
}

CCustomizationRelations::CCustomizationRelations() : CModelTextSection(*FindSection(u"Relations")) {}

HRESULT CCustomizationRelations::QueryDispatch(IDispatch** object) {
  // The cast picks the interface whose QueryInterface is called; the caller owns the reference it
  // gets.
  if (!object) return E_POINTER;
  return static_cast<ICustomizationRelations*>(this)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

CCustomizationEntitiesMetadata::CCustomizationEntitiesMetadata()
    : CModelTextSection(*FindSection(u"EntitiesMetadata")) {}

HRESULT CCustomizationEntitiesMetadata::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  return static_cast<ICustomizationEntitiesMetadata*>(this)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

}  // namespace qv::customization::types
