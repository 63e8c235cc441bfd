// Tree fields whose values are objects of other factories, and fields
// whose values must come from a customization list.
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/field_values/customization_field_values.h"
#include "client/framework/field_values/reference_fields.h"
#include "client/framework/field_values/value_conversion_face.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"

namespace {

// Compared with the low 16 bits of a failed HRESULT and also used as the code of the errors made
// here. IsNotFound in verify_list_value.cpp tests for the same two numbers, so they must stay
// equal in both places.
constexpr LONG kNoList = 1022;
constexpr LONG kNotInList = 1023;
constexpr UINT kNotInListMessage = 324;

// Asks the factory for its conversion face and lets it turn the text into the value. The caller's
// value changes only after the conversion succeeded; every failure before that leaves it as it
// was.
template <class Getter>
HRESULT ConvertByFactory(Getter getter, LONG dataType, const CBstr& text, VARIANT* value) {
  CComPtr<IDispatch> factory;
  HRESULT hr = getter(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<IFieldValueConversion> conversion;
  hr = factory->QueryInterface(IFieldValueConversion::kIid, reinterpret_cast<void**>(&conversion));
  if (FAILED(hr)) return hr;
  VARIANT converted;
  VariantInit(&converted);
  BSTR argument = text.AllocSysString();
  hr = conversion->ConvertFieldValue(dataType, argument, &converted);
  SysFreeString(argument);
  if (FAILED(hr)) {
    VariantClear(&converted);
    return hr;
  }
  // Frees what the caller's VARIANT held, so it must have been initialized before the call. The
  // plain assignment then hands over the contents of the local one, which must not be cleared
  // afterwards.
  VariantClear(value);
  *value = converted;
  return S_OK;
}

// Looks the text up as the key of a factory item and returns the item object itself, where
// ConvertByFactory returns whatever value the factory makes of the text.
template <class Getter>
HRESULT ItemByFactory(Getter getter, const CBstr& text, VARIANT* value) {
  CComPtr<IDispatch> factory;
  HRESULT hr = getter(&factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> items;
  hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&items));
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = text.AllocSysString();
  CComPtr<IDispatch> item;
  hr = items->get_Item(key, &item);
  VariantClear(&key);
  if (FAILED(hr)) return hr;
  VariantClear(value);
  value->vt = VT_DISPATCH;
  // Detach passes the reference on to the caller's VARIANT; otherwise the smart pointer would
  // release it on return.
  value->pdispVal = item.Detach();
  return S_OK;
}

}  // namespace

// Chooses the factory by data type. A type without a case here gives S_OK with the value
// untouched, so success alone does not prove that something was written.
HRESULT ResolveTreeFieldValue(LONG dataType, const CBstr& text, VARIANT* value, const CRemApiLinkXPtr& link) {
  if (!value) return E_POINTER;
  CRemApiLinkXPtr connection = link;
  switch (dataType) {
    case QvOLE_RELEASE_SINGLE_TREENODE:
    case QvOLE_RELEASE_MULTI_TREENODE:
      return ConvertByFactory([&](IDispatch** f) { return connection.GetReleaseFactory(f); }, dataType, text, value);
    case QvOLE_RELEASECYCLE_SINGLE_TREENODE:
    case QvOLE_RELEASECYCLE_MULTI_TREENODE:
      return ConvertByFactory([&](IDispatch** f) { return connection.GetCycleFactory(f); }, dataType, text, value);
    case QvOLE_BASELINES:
      return ItemByFactory([&](IDispatch** f) { return connection.GetBaselineFactory(f); }, text, value);
    case QvOLE_TEST_CLASS:
      return ItemByFactory([&](IDispatch** f) { return connection.GetTestFactory(f); }, text, value);
    default:
      return S_OK;
  }
}

// S_OK means that the text is in the list or needs no check, S_FALSE that the list is missing but
// the field does not ask for verification. A missing list or value is an error only when
// SF_IS_VERIFY is "Y".
HRESULT VerifyListFieldValue(CSystemFields& fields, LONG listId, const CBstr& field, const CBstr& displayName,
                             const CBstr& text, const CRemApiLinkXPtr& link) {
  if (listId < -1) return S_OK;
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> list;
  hr = project->GetCustomizationList(link, listId, &list);
  const bool noList = FAILED(hr) && (hr & 0xFFFF) == kNoList;
  if (FAILED(hr) && !noList) return hr;
  if (!fields.GetFieldProperty(field, CBstr(u"SF_IS_VERIFY")).EqualsNoCase(CBstr(u"Y"))) {
    return noList ? S_FALSE : S_OK;
  }
  if (noList) return Global::MakeFormatQvError(kNoList, kNotInListMessage, displayName.c_str(), nullptr);

  // The values pointer is a plain one, so the shared service has to stay in scope for the whole
  // loop.
  std::shared_ptr<ICustomizationService> keep;
  ICustomizationFieldValues* values = nullptr;
  hr = GetCustomizationFieldValues(link, keep, &values);
  if (FAILED(hr)) return hr;
  std::vector<CBstr> pieces;
  // For a multi-value field "a;b" is looked up as "a" and then "b", and the first piece not found
  // fails the whole text. For other fields "a;b" is one value.
  if (IsMultiValueField(fields, field)) {
    text.SplitToList(u";", pieces);
  } else {
    pieces.push_back(text);
  }
  for (const CBstr& piece : pieces) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = piece.AllocSysString();
    hr = values->FindInList(list.get(), value);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) return Global::MakeFormatQvError(kNotInList, kNotInListMessage, displayName.c_str(), nullptr);
  }
  return S_OK;
}
