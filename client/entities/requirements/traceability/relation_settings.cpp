/*
 * Create makes the object and fills its four fixed values before anyone else can reach it, so
 * their getters read them without a lock. The additional values sit in a map of VARIANTs that the
 * object owns: SetAdditionalDataPropertyByName copies them in and the destructor clears them.
 * get_AdditionalDataAsFrec writes that map as one record, under the same lock the setter takes.
 */
#include "client/entities/requirements/traceability/relation_settings.h"

#include "client/core/records/frec.h"
#include "platform/automation/bstr.h"

namespace {

// Each call allocates a new string that the caller must free, so the object's own text is never
// shared.
HRESULT CopyText(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

}  // namespace

// A VARIANT has no destructor of its own, so dropping the map without this would leak the strings
// and references its values hold.
CTraceabilityMatrixRelationSettings::~CTraceabilityMatrixRelationSettings() {
  for (auto& [name, value] : additional_) VariantClear(&value);
}

HRESULT CTraceabilityMatrixRelationSettings::Create(const CBstr& relationName, const CBstr& logicalCondition,
                                                    LONG existInIds, const CBstr& filter,
                                                    ITraceabilityMatrixRelationSettings** settings) {
  if (!settings) return E_POINTER;
  *settings = nullptr;
  CComObject<CTraceabilityMatrixRelationSettings>* made = nullptr;
  const HRESULT hr = CComObject<CTraceabilityMatrixRelationSettings>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->relationName_ = relationName;
  made->logicalCondition_ = logicalCondition;
  made->existInIds_ = existInIds;
  made->filter_ = filter;
  // This reference is the one the caller receives; the object is filled completely before it is
  // taken and handed out.
  made->AddRef();
  *settings = made;
  return S_OK;
}

HRESULT CTraceabilityMatrixRelationSettings::get_RelationName(BSTR* pVal) { return CopyText(relationName_, pVal); }

HRESULT CTraceabilityMatrixRelationSettings::get_LogicalCondition(BSTR* pVal) {
  return CopyText(logicalCondition_, pVal);
}

HRESULT CTraceabilityMatrixRelationSettings::get_ExistInIds(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = existInIds_;
  return S_OK;
}

HRESULT CTraceabilityMatrixRelationSettings::get_Filter(BSTR* pVal) { return CopyText(filter_, pVal); }

HRESULT CTraceabilityMatrixRelationSettings::SetAdditionalDataPropertyByName(BSTR Name, VARIANT Value) {
  const std::u16string name(qv::BstrView(Name));
  if (name.empty()) return E_INVALIDARG;
  VARIANT copy;
  VariantInit(&copy);
  // A value handed by reference is stored as the value it refers to: the
  // caller's variable may be gone when the data is written.
  const HRESULT hr = VariantCopyInd(&copy, &Value);
  if (FAILED(hr)) return hr;
  VARIANT old;
  VariantInit(&old);
  // Only the map is touched under the lock. The copy is made before it and the old value is
  // cleared after it, because clearing may release an object and so run other code.
  Lock();
  // For a new name the map takes over the copy. For a known name the old value moves out to be
  // cleared, so each VARIANT keeps one owner: setting a name to 1 and then to 2 leaves 2 in the
  // map and 1 in old.
  auto [at, added] = additional_.try_emplace(name, copy);
  if (!added) {
    old = at->second;
    at->second = copy;
  }
  Unlock();
  VariantClear(&old);
  return S_OK;
}

HRESULT CTraceabilityMatrixRelationSettings::get_AdditionalDataAsFrec(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CFrec record;
  Lock();
  for (const auto& [name, value] : additional_) {
    // The kind must match exactly, with no conversion: a VT_I2 or VT_R8 number stays in the map
    // but does not reach the record.
    switch (value.vt) {
      case VT_I4:
        record.AddLong(name, value.lVal);
        break;
      case VT_BSTR:
        record.Add(name, qv::BstrView(value.bstrVal));
        break;
      case VT_BOOL:
        record.Add(name, value.boolVal != VARIANT_FALSE ? u"Y" : u"N");
        break;
      default:
        break;
    }
  }
  Unlock();
  *pVal = record.WriteText().AllocSysString();
  return S_OK;
}
