/*
 * Finds an entity's data relation through its relation factory and, when a resource is to be
 * attached, points that relation at it and posts it. Creation starts with the lookup, so a second
 * call changes the relation already there and adds a new one just when the lookup finds none. Both
 * entry points null the output before any work and fill it as their last step, so a failure hands
 * back no relation.
 */
#include "client/entities/test_plan/tests/data_relation.h"

#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "client/idl/filter.h"
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"

namespace {

// Unwraps one level of reference, the form in which script variables often arrive, so that the
// type tests on a mapping see the value's own type.
const VARIANT& Referred(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
  return value;
}

HRESULT PutField(IBaseField* relation, const char16_t* name, const VARIANT& value) {
  BSTR column = SysAllocString(name);
  const HRESULT hr = relation->put_Field(column, value);
  SysFreeString(column);
  return hr;
}

HRESULT PutText(IBaseField* relation, const char16_t* name, const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  text.CopyToVariant(&value);
  const HRESULT hr = PutField(relation, name, value);
  VariantClear(&value);
  return hr;
}

}  // namespace

HRESULT FindDataRelation(IDispatch* relationFactory, IDispatch** relation) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  CComPtr<IBaseFactory> factory;
  if (!relationFactory) return E_POINTER;
  HRESULT hr = relationFactory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> filterObject;
  if (FAILED(hr = factory->get_Filter(&filterObject))) return hr;
  CComPtr<IQvFilter> filter;
  if (!filterObject || FAILED(hr = filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) {
    // A null object can come with a success code, which must not be returned as if a filter had
    // been found.
    return FAILED(hr) ? hr : E_POINTER;
  }
  BSTR column = SysAllocString(u"ASR_THE_DATA");
  BSTR yes = SysAllocString(u"Y");
  hr = filter->put_Filter(column, yes);
  SysFreeString(column);
  SysFreeString(yes);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  if (FAILED(hr = filter->NewList(&list))) return hr;
  LONG count = 0;
  if (!list || FAILED(hr = list->get_Count(&count))) return FAILED(hr) ? hr : E_POINTER;
  // S_FALSE passes a FAILED test, so CreateDataRelationIn recognises "none" by the null pointer
  // instead.
  if (count == 0) return S_FALSE;
  VARIANT item;
  VariantInit(&item);
  if (FAILED(hr = list->get_Item(1, &item))) return hr;
  // The reference held by the variant passes to the caller here, so the variant is not cleared on
  // this path; clearing it would release the object.
  if (item.vt == VT_DISPATCH && item.pdispVal) {
    *relation = item.pdispVal;
    return S_OK;
  }
  VariantClear(&item);
  return E_NOINTERFACE;
}

HRESULT CreateDataRelationIn(IDispatch* relationFactory, LONG resourceId, const VARIANT& mapping,
                             IDispatch** relation) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  CComPtr<IDispatch> found;
  HRESULT hr = FindDataRelation(relationFactory, &found);
  if (FAILED(hr)) return hr;
  if (!found) {
    CComPtr<IBaseFactory> factory;
    if (FAILED(hr = relationFactory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_NULL;
    if (FAILED(hr = factory->AddItem(none, &found))) return hr;
    if (!found) return E_POINTER;
  }
  CComPtr<IBaseField> made;
  if (FAILED(hr = found->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&made)))) return hr;
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = resourceId;
  if (FAILED(hr = PutField(made.get(), u"ASR_RELATED_ID", id)) ||
      FAILED(hr = PutText(made.get(), u"ASR_RELATED_TYPE", CBstr(u"RESOURCES"))) ||
      FAILED(hr = PutText(made.get(), u"ASR_THE_DATA", CBstr(u"Y"))) ||
      FAILED(hr = PutText(made.get(), u"ASR_ORDER", CBstr(u"-1")))) {
    return hr;
  }
  const VARIANT& given = Referred(mapping);
  // VT_ERROR is how Automation marks an omitted argument. Without a mapping the column is not
  // touched, so a relation that was found keeps the one it has.
  if (given.vt != VT_EMPTY && given.vt != VT_NULL && given.vt != VT_ERROR &&
      FAILED(hr = PutField(made.get(), u"ASR_DATA_MAPPING", given))) {
    return hr;
  }
  if (FAILED(hr = made->Post())) return hr;
  *relation = found.Detach();
  return S_OK;
}
