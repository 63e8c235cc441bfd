/*
 * Presents the shared breakdown list as an automation collection, either whole or narrowed to one
 * KPI type. It keeps no items of its own: each read filters the list afresh, and an added type
 * goes straight into the section's list. C++ exceptions in adding and listing are turned into
 * error 5000, so that none crosses the COM boundary.
 */
#include "client/entities/customization/breakdown/breakdown_types_object.h"

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/breakdown/number_text.h"
#include "platform/com/dispatch_driver.h"

namespace {

constexpr LONG kUnexpected = 5000;
constexpr LONG kBlankName = 9204;

HRESULT Unexpected() {
  return Global::MakeQvError(kUnexpected, CLSID_CustomizationBreakdownTypes, IID_ICustomizationBreakdownTypes);
}

}  // namespace

HRESULT CBreakdownTypesObject::Create(std::shared_ptr<qv::customization::BreakdownList> list, IDispatch* kpiType,
                                      IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComObject<CBreakdownTypesObject>* made = nullptr;
  const HRESULT hr = CComObject<CBreakdownTypesObject>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->list_ = std::move(list);
  made->kpiType_ = kpiType;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

// Checks run in order: a blank name gives 9204, then the service must be reachable, then a KPI
// type is required. The whole-list collection has none, so adding through it ends in E_INVALIDARG.
HRESULT CBreakdownTypesObject::AddBreakdownType(BSTR name, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    const CBstr text(name);
    if (text.IsBlank()) {
      return Global::MakeQvError(kBlankName, CLSID_CustomizationBreakdownTypes, IID_ICustomizationBreakdownTypes);
    }
    std::shared_ptr<ICustomizationService> service;
    if (const HRESULT hr = list_->Service()->Get(service); FAILED(hr)) return hr;
    if (!kpiType_) return E_INVALIDARG;
    CComPtr<ICustomizationBreakdownType> made;
    if (const HRESULT hr = CCustomizationBreakdownType::Create(text, kpiType_.get(), &made); FAILED(hr)) return hr;
    // Marked before it is appended, so whoever reads the list never meets it unmarked. Without the
    // mark the commit would pass it over.
    CCustomizationBreakdownType::Of(made.get()).MarkNew();
    // The list takes a copy of the pointer; Detach then hands this method's own reference to the
    // caller.
    list_->Append(made);
    *pVal = made.Detach();
    return S_OK;
  } catch (...) {
    return Unexpected();
  }
}

HRESULT CBreakdownTypesObject::RemoveBreakdownType(VARIANT) { return E_NOTIMPL; }

HRESULT CBreakdownTypesObject::get_BreakdownTypes(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    bool filtered = false;
    LONG kpiTypeId = 0;
    if (kpiType_) {
      VARIANT id;
      VariantInit(&id);
      const HRESULT hr = qv::com::GetProperty(kpiType_.get(), u"ID", &id);
      const CBstr text = SUCCEEDED(hr) ? CBstr(CBstr::FromVariant(id)) : CBstr();
      VariantClear(&id);
      // Failing to read the collection's own KPI type ID fails the call, rather than listing every
      // type unfiltered.
      if (FAILED(hr)) return hr;
      filtered = true;
      kpiTypeId = qv::customization::DecimalOf(text);
    }
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& item : list_->All()) {
      LONG id = 0;
      // With KPI type 7, an item of type 7 is kept and one of type 9 is passed over, as is one
      // that cannot tell its ID. Types marked deleted are still listed, since no flag is tested.
      if (filtered && (!CCustomizationBreakdownType::Of(item.get()).KPITypeId(id) || id != kpiTypeId)) continue;
      VARIANT entry;
      VariantInit(&entry);
      entry.vt = VT_DISPATCH;
      // Borrowed from `item` without adding a reference, so `entry` must not be cleared.
      entry.pdispVal = item.get();
      if (FAILED(hr = list->Add(entry))) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  } catch (...) {
    return Unexpected();
  }
}
