/*
 * Makes, lists and removes libraries, and finds the tables whose entities a library can hold. A
 * new library passes through AddItem, which creates it, marks it exportable and clears the cached
 * tree root of the connection; an imported one takes the same path and is then marked again and
 * given its origin. New objects stay in a local pointer until the last step succeeds, so the
 * caller receives either a finished library or null.
 */
#include "client/entities/libraries/libraries/library_factory.h"

#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/idl/customization.h"
#include "client/entities/libraries/library_folders/tree_factory_support.h"
#include "client/entities/libraries/library_folders/tree_root.h"

namespace {

// A library the factory made is exportable.
HRESULT MakeExportable(IDispatch* item) {
  // The type is set through the internal interface because the item arrives as a plain IDispatch.
  // A null item and one without that interface both give E_FAIL.
  CComPtr<ILibTypeInternal> typed;
  if (!item || FAILED(item->QueryInterface(ILibTypeInternal::kIid, reinterpret_cast<void**>(&typed)))) return E_FAIL;
  return typed->SetLibType(LIBRARY_TYPE_EXPORTABLE);
}

}  // namespace

// The folder comes from the factory itself, so the filter argument plays no part.
HRESULT CLibraryFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  AddOwnerFolder(*this, request);
  return S_OK;
}

HRESULT CLibraryFactory::NewList(BSTR Filter, IList** pList) {
  return NewListByName(*this, Filter, u"LIB_NAME", pList);
}

HRESULT CLibraryFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  HRESULT hr = CheckAddArgument(*this, ItemData);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> made;
  // LIB_PARENT_ID is the column that ties the new library to its folder.
  if (FAILED(hr = AddOfArgument(*this, ItemData, u"LIB_PARENT_ID", made))) return hr;
  if (FAILED(hr = MakeExportable(made.get()))) return hr;
  // Comes after the library is made and typed, and before it is handed out: a failure here fails
  // the whole call and leaves the caller's slot null.
  if (FAILED(hr = ClearLibraryTreeRoot(Link()))) return hr;
  *pItem = made.Detach();
  return S_OK;
}

HRESULT CLibraryFactory::AddImportedItem(BSTR Domain, BSTR Project, BSTR LibraryName, LONG LibraryID,
                                         BSTR BaselineName, LONG BaselineId, VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddImportedItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  try {
    CComPtr<IDispatch> made;
    // AddItem has already stored LIBRARY_TYPE_EXPORTABLE and cleared the tree root, so the type
    // set below must come after it or the imported mark would be overwritten.
    HRESULT hr = AddItem(ItemData, &made);
    if (FAILED(hr)) return hr;
    CComPtr<ILibTypeInternal> typed;
    if (FAILED(made->QueryInterface(ILibTypeInternal::kIid, reinterpret_cast<void**>(&typed)))) return E_FAIL;
    // A library that could not be marked imported, or not told where it
    // came from, would be posted as something else: the failure is the
    // answer rather than such a library.
    if (FAILED(hr = typed->SetLibType(LIBRARY_TYPE_IMPORTED))) return hr;
    CComPtr<IImportedLibraryInternal> imported;
    if (FAILED(made->QueryInterface(IImportedLibraryInternal::kIid, reinterpret_cast<void**>(&imported)))) {
      return E_FAIL;
    }
    if (FAILED(hr = imported->SetCreatedFromInfo(Domain, Project, LibraryName, LibraryID, BaselineName, BaselineId))) {
      return hr;
    }
    *pItem = made.Detach();
    return S_OK;
  } catch (...) {
    // Keeps C++ exceptions from crossing the COM boundary, where a caller could not handle them.
    return Fail(5000, u"Unknown error");
  }
}

HRESULT CLibraryFactory::get_LibraryPartsEntitiesTables(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_LibraryPartsEntitiesTables", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // The customization is asked without the factory's lock: it may load
    // its sections from the server.
    const RefPtr<CProjectData> project = Project();
    if (!project) return E_FAIL;
    CComPtr<IDispatch> customization;
    HRESULT hr = project->GetCustomization(Link(), &customization);
    if (FAILED(hr)) return hr;
    if (!customization) return E_FAIL;
    CComPtr<ICustomizationSupportedEntitiesInternal> supported;
    if (FAILED(hr = customization->QueryInterface(ICustomizationSupportedEntitiesInternal::kIid,
                                                  reinterpret_cast<void**>(&supported)))) {
      return hr;
    }
    VARIANT tables;
    VariantInit(&tables);
    BSTR column = SysAllocString(u"TB_SUPPORTS_LIBRARIES");
    BSTR value = SysAllocString(u"R");
    hr = supported->GetTablesWithProperty(column, value, &tables);
    SysFreeString(column);
    SysFreeString(value);
    if (SUCCEEDED(hr)) {
      // The list is accepted only as a non-null VT_DISPATCH. QueryInterface takes the caller's own
      // reference here, so the VariantClear below can release the variant's without ending the
      // list.
      hr = tables.vt == VT_DISPATCH && tables.pdispVal
               ? tables.pdispVal->QueryInterface(IList::kIid, reinterpret_cast<void**>(pVal))
               : E_FAIL;
    }
    VariantClear(&tables);
    return hr;
  } catch (...) {
    return Fail(5000, u"Unknown error");
  }
}

// The tree root is cleared only after a successful removal; a failed one leaves it as it was.
HRESULT CLibraryFactory::RemoveItem(VARIANT ItemKey) {
  HRESULT hr = CKeyedFactory::RemoveItem(ItemKey);
  if (FAILED(hr)) return hr;
  return ClearLibraryTreeRoot(Link());
}

// The factory is installed under this name, and UnregisterLibraryFactory must use the same text to
// remove it.
void RegisterLibraryFactory() { InstallKeyedFactory<CLibraryFactory>(u"CLibraryFactory"); }

void UnregisterLibraryFactory() { RemoveKeyedFactory(u"CLibraryFactory"); }
