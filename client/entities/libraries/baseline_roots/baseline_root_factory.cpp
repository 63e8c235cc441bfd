/*
 * Supplies the points where baseline roots differ from other keyed entities, namely owner context,
 * sort column and tree clean-up after a removal, and installs or removes the class under its name.
 */
#include "client/entities/libraries/baseline_roots/baseline_root_factory.h"

#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/entities/libraries/library_folders/tree_root.h"

HRESULT CBaselineRootFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  AddOwnerFolder(*this, request);
  return S_OK;
}

HRESULT CBaselineRootFactory::NewList(BSTR Filter, IList** pList) {
  return NewListByName(*this, Filter, u"BLR_NAME", pList);
}

HRESULT CBaselineRootFactory::RemoveItem(VARIANT ItemKey) {
  // The tree root is cleared only once the base removal has succeeded; a failed clear is returned
  // as the result even so.
  HRESULT hr = CKeyedFactory::RemoveItem(ItemKey);
  if (FAILED(hr)) return hr;
  return ClearLibraryTreeRoot(Link());
}

void RegisterBaselineRootFactory() { InstallKeyedFactory<CBaselineRootFactory>(u"CBaselineRootFactory"); }

void UnregisterBaselineRootFactory() { RemoveKeyedFactory(u"CBaselineRootFactory"); }
