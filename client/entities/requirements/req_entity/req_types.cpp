/*
 * Finds requirement types in the project's customization through late-bound calls and reads single
 * properties of the type found. RequirementType does the central look-up, from link to project to
 * customization to one type by number, and the readers of name, direct coverage and risk analysis
 * build on it. RequirementTypeId goes the other way and turns a number, digits or a name into the
 * type's number. No look-up result is kept here, so each one starts again from the link. The
 * public functions reset their out argument first, so a failed call leaves an empty or default
 * value.
 */
#include "client/entities/requirements/req_entity/req_types.h"

#include <optional>

#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/values/variant_list.h"
#include "platform/com/dispatch_driver.h"

namespace qv::requirements {
namespace {

// A null project or customization behind a success code is turned into E_FAIL, so S_OK here means
// that types can be called at once.
HRESULT CustomizationTypes(const CRemApiLinkXPtr& link, CComPtr<IDispatch>& types) {
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  if (!project) return E_FAIL;
  CComPtr<IDispatch> customization;
  if (FAILED(hr = project->GetCustomization(link, &customization))) return hr;
  if (!customization) return E_FAIL;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = qv::com::GetProperty(customization.get(), u"Types", &value))) return hr;
  if (value.vt != VT_DISPATCH || !value.pdispVal) {
    VariantClear(&value);
    return E_FAIL;
  }
  // The smart pointer must hold its own reference before VariantClear gives up the variant's.
  types = CComPtr<IDispatch>(value.pdispVal);
  VariantClear(&value);
  return S_OK;
}

VARIANT Long(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

// Nine characters at most keep the sum within a LONG. "-12" gives -12; "", "-", "12a" and a
// ten-digit text give no number, and the caller then takes them for names.
std::optional<LONG> WholeNumber(const CBstr& text) {
  const std::u16string_view digits = text.View();
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  LONG number = 0;
  std::size_t at = 0;
  const bool negative = digits.front() == u'-';
  if (negative) ++at;
  if (at == digits.size()) return std::nullopt;
  for (; at < digits.size(); ++at) {
    if (digits[at] < u'0' || digits[at] > u'9') return std::nullopt;
    number = number * 10 + (digits[at] - u'0');
  }
  return negative ? -number : number;
}

}  // namespace

HRESULT RequirementType(const CRemApiLinkXPtr& link, LONG typeId, CComPtr<IDispatch>& type) {
  type = CComPtr<IDispatch>();
  CComPtr<IDispatch> types;
  HRESULT hr = CustomizationTypes(link, types);
  if (FAILED(hr)) return hr;
  // Arguments in call order: the entity type, then the type's number.
  const VARIANT args[] = {Long(kReqTypeEntity), Long(typeId)};
  VARIANT result;
  VariantInit(&result);
  if (FAILED(hr = qv::com::CallMethod(types.get(), u"GetEntityCustomizationType", args, &result))) return hr;
  if (result.vt != VT_DISPATCH || !result.pdispVal) {
    VariantClear(&result);
    return E_FAIL;
  }
  type = CComPtr<IDispatch>(result.pdispVal);
  VariantClear(&result);
  return S_OK;
}

HRESULT RequirementTypeId(const CRemApiLinkXPtr& link, const VARIANT& value, LONG& typeId) {
  typeId = -1;
  // An integer is accepted as it is, with no check that the customization has such a type.
  if (value.vt == VT_I4 || value.vt == VT_I2 || value.vt == VT_INT) {
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantChangeType(&copy, &value, 0, VT_I4);
    if (FAILED(hr)) return hr;
    typeId = copy.lVal;
    return S_OK;
  }
  const CBstr text(CBstr::FromVariant(value));
  // Digits win over names: a type whose name is "12" cannot be found by that name here.
  if (const std::optional<LONG> number = WholeNumber(text)) {
    typeId = *number;
    return S_OK;
  }
  CComPtr<IDispatch> types;
  HRESULT hr = CustomizationTypes(link, types);
  if (FAILED(hr)) return hr;
  const VARIANT args[] = {Long(kReqTypeEntity)};
  VARIANT listed;
  VariantInit(&listed);
  if (FAILED(hr = qv::com::CallMethod(types.get(), u"GetEntityCustomizationTypes", args, &listed))) return hr;
  CComPtr<IList> list;
  if (listed.vt == VT_DISPATCH && listed.pdispVal) {
    listed.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(&list));
  }
  VariantClear(&listed);
  if (!list) return E_FAIL;
  LONG count = 0;
  list->get_Count(&count);
  // The list counts from 1. An item that cannot be read is skipped and does not end the search.
  for (LONG index = 1; index <= count; ++index) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(list->get_Item(index, &item))) continue;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      VARIANT name;
      VariantInit(&name);
      VARIANT number;
      VariantInit(&number);
      // The ID is read after the name has matched, and converted in place so that lVal is valid.
      if (SUCCEEDED(qv::com::GetProperty(item.pdispVal, u"Name", &name)) &&
          CBstr(CBstr::FromVariant(name)).EqualsNoCase(text) &&
          SUCCEEDED(qv::com::GetProperty(item.pdispVal, u"ID", &number)) &&
          SUCCEEDED(VariantChangeType(&number, &number, 0, VT_I4))) {
        typeId = number.lVal;
      }
      VariantClear(&name);
      VariantClear(&number);
    }
    VariantClear(&item);
    // -1 still means not found. The test stands after the clears, so the early return releases the
    // item too; the first match wins.
    if (typeId != -1) return S_OK;
  }
  return E_FAIL;
}

HRESULT TypeName(const CRemApiLinkXPtr& link, LONG typeId, CBstr& name) {
  name = CBstr();
  CComPtr<IDispatch> type;
  HRESULT hr = RequirementType(link, typeId, type);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = qv::com::GetProperty(type.get(), u"Name", &value))) return hr;
  name = CBstr::FromVariant(value);
  VariantClear(&value);
  return S_OK;
}

HRESULT TypeHasDirectCoverage(const CRemApiLinkXPtr& link, LONG typeId, bool& covered) {
  covered = false;
  CComPtr<IDispatch> type;
  HRESULT hr = RequirementType(link, typeId, type);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = qv::com::GetProperty(type.get(), u"HasDirectCoverage", &value))) return hr;
  if (FAILED(hr = VariantChangeType(&value, &value, 0, VT_BOOL))) return hr;
  // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and not against 1.
  covered = value.boolVal != VARIANT_FALSE;
  return S_OK;
}

HRESULT TypeRiskAnalysisType(const CRemApiLinkXPtr& link, LONG typeId, LONG& analysis) {
  analysis = kRiskAnalysisNone;
  CComPtr<IDispatch> type;
  HRESULT hr = RequirementType(link, typeId, type);
  if (FAILED(hr)) return hr;
  VARIANT value;
  VariantInit(&value);
  if (FAILED(hr = qv::com::GetProperty(type.get(), u"RiskAnalysisType", &value))) return hr;
  if (FAILED(hr = VariantChangeType(&value, &value, 0, VT_I4))) return hr;
  analysis = value.lVal;
  return S_OK;
}

}  // namespace qv::requirements
