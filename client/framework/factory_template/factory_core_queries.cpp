// The factory's list entries and the queries every class answers: its
// lists with and without a grouping manager, the ancestors of an entity,
// and a new factory of the class bound to an entity. None of them lets an
// exception out to its COM caller.
#include <map>

#include "client/core/values/variant_list.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/idl/entity_base.h"
#include "client/idl/grouping.h"

HRESULT CFactoryTemplateCore::NewListBody(const CBstr& filter, IList** list) { return NewList(filter, list); }

HRESULT CFactoryTemplateCore::NewListInternalBody(const CBstr& filter, IUnknown* grouping, IDispatch** list) {
  // No grouping manager, or an object that is none, lists without groups.
  CComPtr<IGroupingManager> manager;
  if (grouping) grouping->QueryInterface(IGroupingManager::kIid, reinterpret_cast<void**>(&manager));
  CComPtr<IList> made;
  const HRESULT hr = manager ? CBaseFactory::NewListInternal(filter, manager.get(), &made) : NewListBody(filter, &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_UNEXPECTED;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(list));
}

HRESULT CFactoryTemplateCore::CopyToPlainList(IList* list, IList** plain) {
  CComPtr<IList> given;
  given.Attach(list);
  if (!plain) return E_POINTER;
  *plain = nullptr;
  if (!given) return E_INVALIDARG;
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = given->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = given->get_Item(i, &item);
    if (SUCCEEDED(hr)) hr = made->Add(item);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  *plain = made.Detach();
  return S_OK;
}

HRESULT CFactoryTemplateCore::GetAncestorsBody(const CBstr& id, IDispatch** list) {
  const CLogRecord trace = WrapperTrace("GetAncestors", this);
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    return AncestorsOf(id, list);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CFactoryTemplateCore::AncestorsOf(const CBstr& id, IDispatch** list) {
  std::map<LONG, CBstr> levels;
  CFrec request;
  const CBstr fields = GetDefaultFieldsText();
  BuildListRequest(CBstr(), fields, 0, request, levels);
  request.Add(u"TABLE_NAME", TableName());
  request.Add(u"ID", id);
  // Every ancestor is wanted, however long the chain.
  request.Remove(u"LIMIT");
  CBstr answer;
  HRESULT hr = CallGeneric(CBstr(u"GetAncestors"), request, answer);
  if (FAILED(hr)) return hr;

  FetchListParams params{CBstr(), fields};
  // The factory's own list of the keys hands out the items; the caller
  // gets a detached copy of them, made with the factory's lock let go,
  // since each item the copy takes holds the factory as a list does.
  CComPtr<IList> items;
  {
    const ScopedLock guard(this);
    CFillFieldsParams fill(params, answer);
    if (FAILED(hr = ReadListAnswer(fill))) return hr;
    if (FAILED(hr = MakeList(CBstr(), &params, &items))) return hr;
  }
  CComPtr<IList> plain;
  if (FAILED(hr = CopyToPlainList(items.Detach(), &plain))) return hr;
  return plain->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(list));
}

HRESULT CFactoryTemplateCore::CreateFactoryForParent(IUnknown* entity, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  try {
    return BindNewFactoryTo(entity, factory);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CFactoryTemplateCore::BindNewFactoryTo(IUnknown* entity, IDispatch** factory) {
  CComPtr<_IBaseFieldInternal2> internal;
  if (!entity || FAILED(entity->QueryInterface(_IBaseFieldInternal2::kIid, reinterpret_cast<void**>(&internal))) ||
      !internal) {
    return E_NOTIMPL;
  }
  CBstr key;
  HRESULT hr = internal->get_KeyString(key.BstrOut());
  key.CommitBstrOut();
  if (FAILED(hr)) return hr;
  LONG ownerType = 0;
  if (FAILED(hr = internal->get_ObjectType(&ownerType))) return hr;
  // The new factory's owner is the parent: whether that one is posted yet,
  // not whether this factory's owner is.
  VARIANT_BOOL parentVirtual = VARIANT_FALSE;
  CComPtr<IBaseField> parent;
  if (SUCCEEDED(entity->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&parent))) && parent &&
      FAILED(hr = parent->get_Virtual(&parentVirtual))) {
    return hr;
  }

  CComPtr<IUnknown> made;
  if (FAILED(hr = CreateFactoryObjectOfClass(row_, &made))) return hr;
  CComPtr<IFactoryTemplate> bindable;
  if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bindable)))) return hr;
  CRemApiLinkXPtr link;
  {
    const ScopedLock guard(this);
    link = link_;
  }
  VARIANT owner;
  VariantInit(&owner);
  key.CopyToVariant(&owner);
  hr = bindable->Core().InitializeForParent(FieldType(), ownerType, &owner, parentVirtual == VARIANT_TRUE, link);
  VariantClear(&owner);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}
