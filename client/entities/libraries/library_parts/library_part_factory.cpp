/*
 * Lists, adds and removes the parts of one library, and keeps the library tree in step: after a
 * successful change it has the tree's root drop its cached children. The general work is left to
 * the keyed-factory base and the tree support helpers.
 */
#include "client/entities/libraries/library_parts/library_part_factory.h"

#include "client/core/records/frec.h"
#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/entities/libraries/library_folders/tree_root.h"

HRESULT CLibraryPartFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  AddOwnerFolder(*this, request);
  return S_OK;
}

HRESULT CLibraryPartFactory::NewList(BSTR Filter, IList** pList) {
  return NewListByName(*this, Filter, u"LIBPRT_NAME", pList);
}

HRESULT CLibraryPartFactory::get_CanModifyParts(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_CanModifyParts", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return S_OK;
}

HRESULT CLibraryPartFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  try {
    HRESULT hr = CheckAddArgument(*this, ItemData);
    if (FAILED(hr)) return hr;
    // The new part stays in made until the root has been cleared; if clearing fails, made releases
    // its reference and pItem remains null.
    CComPtr<IDispatch> made;
    if (FAILED(hr = AddOfArgument(*this, ItemData, u"LIBPRT_LIB_ID", made))) return hr;
    if (FAILED(hr = ClearLibraryTreeRoot(Link()))) return hr;
    *pItem = made.Detach();
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CLibraryPartFactory::RemoveItem(VARIANT ItemKey) {
  // The qualified call runs the base's removal, where a plain one would recurse. The root is
  // cleared only once the removal has succeeded.
  HRESULT hr = CKeyedFactory::RemoveItem(ItemKey);
  if (FAILED(hr)) return hr;
  return ClearLibraryTreeRoot(Link());
}

void RegisterLibraryPartFactory() { InstallKeyedFactory<CLibraryPartFactory>(u"CLibraryPartFactory"); }

void UnregisterLibraryPartFactory() { RemoveKeyedFactory(u"CLibraryPartFactory"); }
