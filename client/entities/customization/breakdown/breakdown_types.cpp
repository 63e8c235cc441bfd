/*
 * Loads breakdown types from section rows, tying each to its KPI type, and gathers the changed
 * ones into commit text. The KPI type is looked up through the bound service, so BindService must
 * come before a load that is to yield rows. The list is shared with the collection objects, which
 * add to it directly, so their additions show up in this section's change checks and commits.
 * Walks use a copy of the list, so no list lock is held while items or the service are called.
 */
#include "client/entities/customization/breakdown/breakdown_types.h"

#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/breakdown/breakdown_types_object.h"
#include "client/entities/customization/breakdown/number_text.h"
#include "client/entities/customization/section_registry.h"
#include "platform/com/dispatch_driver.h"

namespace qv::customization {
namespace {

constexpr LONG kNoSectionRecord = 9203;

// A late-bound property that is an object.
HRESULT ObjectProperty(IDispatch* object, std::u16string_view name, std::span<const VARIANT> index,
                       CComPtr<IDispatch>& value) {
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = qv::com::GetProperty(object, name, &result, index);
  if (SUCCEEDED(hr)) {
    // A property that reads well but is not an object, or is a null one, counts as a failure. The
    // caller's pointer takes its own reference before VariantClear drops the one in `result`.
    if (result.vt == VT_DISPATCH && result.pdispVal) {
      value = result.pdispVal;
    } else {
      hr = E_FAIL;
    }
  }
  VariantClear(&result);
  return hr;
}

}  // namespace

void BreakdownList::Clear() {
  // Destroyed after the guard, so the items are released unlocked. The service slot is not touched
  // and stays bound across a reload.
  std::vector<CComPtr<ICustomizationBreakdownType>> released;
  const std::lock_guard guard(lock_);
  released.swap(items_);
}

void BreakdownList::Append(CComPtr<ICustomizationBreakdownType> item) {
  const std::lock_guard guard(lock_);
  items_.push_back(std::move(item));
}

std::vector<CComPtr<ICustomizationBreakdownType>> BreakdownList::All() const {
  const std::lock_guard guard(lock_);
  return items_;
}

CCustomizationBreakdownTypes::CCustomizationBreakdownTypes() : CCustomizationSection(*FindSection(u"BreakdownTypes")) {}

// Looks into the text before the base class loads it, and passes the whole text on only when its
// DATA has a header.
HRESULT CCustomizationBreakdownTypes::LoadFromSection(const CBstr& text) {
  CFrec record;
  if (text.IsEmpty() || !record.TrySetText(text) || record.ReadRecord() != 1) {
    return Global::MakeQvError(kNoSectionRecord, IID_NULL, IID_NULL);
  }
  const SectionData data(record.Get(u"DATA"), Info().header);
  // Returning success here keeps the current list, since the base class load is never reached.
  if (!data.HasHeader()) return S_OK;
  return CCustomizationSection::LoadFromSection(text);
}

HRESULT CCustomizationBreakdownTypes::QueryDispatch(IDispatch** object) {
  // A null KPI type gives the collection of the whole list; KPITypeCollection refuses null so that
  // the two cannot be confused.
  return CBreakdownTypesObject::Create(list_, nullptr, object);
}

HRESULT CCustomizationBreakdownTypes::KPITypeCollection(IDispatch* kpiType, IDispatch** collection) {
  if (!kpiType) return E_INVALIDARG;
  return CBreakdownTypesObject::Create(list_, kpiType, collection);
}

void CCustomizationBreakdownTypes::Clear() { list_->Clear(); }

void CCustomizationBreakdownTypes::BindService(std::weak_ptr<ICustomizationService> service) {
  list_->Service()->Bind(std::move(service));
}

// Follows service, customization, KPITypes and KPITypeByID in turn; the first step that fails
// gives the result. The ID travels as a VT_I4 index.
HRESULT CCustomizationBreakdownTypes::FindKPIType(LONG id, CComPtr<IDispatch>& kpiType) {
  std::shared_ptr<ICustomizationService> service;
  if (const HRESULT hr = list_->Service()->Get(service); FAILED(hr)) return hr;
  CComPtr<IDispatch> customization;
  HRESULT hr = service->QueryDispatch(&customization);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> kpiTypes;
  if (FAILED(hr = ObjectProperty(customization.get(), u"KPITypes", {}, kpiTypes))) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  const VARIANT index[] = {key};
  return ObjectProperty(kpiTypes.get(), u"KPITypeByID", index, kpiType);
}

HRESULT CCustomizationBreakdownTypes::LoadRows(SectionData& data) {
  while (data.Next()) {
    CComPtr<IDispatch> kpiType;
    // Any failed lookup skips the row, an unreachable service included, so a load can succeed and
    // still leave the list empty.
    if (FAILED(FindKPIType(DecimalOf(data.Value(u"KPIBT_KPIT_ID")), kpiType))) continue;
    CComPtr<ICustomizationBreakdownType> item;
    // Made blank on purpose: LoadFromRecord fills in the name, ID and KPI type and clears the
    // flags. It is appended only after that, so the list never shows a half-filled item.
    if (const HRESULT hr = CCustomizationBreakdownType::Create(CBstr(), nullptr, &item); FAILED(hr)) return hr;
    CCustomizationBreakdownType::Of(item.get()).LoadFromRecord(data, kpiType.get());
    list_->Append(std::move(item));
  }
  return S_OK;
}

HRESULT CCustomizationBreakdownTypes::GetChanges(CBstr& changes) {
  changes = CBstr();
  CFrec records;
  for (const auto& item : list_->All()) {
    CCustomizationBreakdownType& type = CCustomizationBreakdownType::Of(item.get());
    if (!type.IsChanged()) continue;
    // One changed type without a KPI type fails the whole text, and `changes` stays empty.
    if (const HRESULT hr = type.AppendChangeRecord(records); FAILED(hr)) return hr;
  }
  changes = records.GetText();
  return S_OK;
}

HRESULT CCustomizationBreakdownTypes::IsChanged(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  for (const auto& item : list_->All()) {
    // Uses the same test as GetChanges, so a new or deleted type counts here as well.
    if (CCustomizationBreakdownType::Of(item.get()).IsChanged()) {
      *changed = VARIANT_TRUE;
      break;
    }
  }
  return S_OK;
}

void InstallBreakdownTypesSection() {
  RegisterSectionMaker(u"BreakdownTypes", [] { return std::make_shared<CCustomizationBreakdownTypes>(); });
}

}  // namespace qv::customization
