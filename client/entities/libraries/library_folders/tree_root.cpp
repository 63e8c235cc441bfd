/*
 * Walks from a connection to its library-folder factory and on to the tree's root node, whose
 * cached children are dropped. The first failing step ends the walk with its own code, and a
 * success that yields a null object becomes E_POINTER.
 */
#include "client/entities/libraries/library_folders/tree_root.h"

#include "client/idl/libraries.h"
#include "platform/com/com_ptr.h"

HRESULT LibraryFolderFactoryOf(const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // The request runs on a local copy, so the caller's const link is not the object called.
  CRemApiLinkXPtr asking = link;
  const HRESULT hr = asking.GetLibraryFolderFactory(factory);
  if (SUCCEEDED(hr) && !*factory) return E_POINTER;
  return hr;
}

HRESULT ClearLibraryTreeRoot(const CRemApiLinkXPtr& link) {
  CComPtr<IDispatch> object;
  HRESULT hr = LibraryFolderFactoryOf(link, &object);
  if (FAILED(hr)) return hr;
  if (!object) return E_POINTER;
  CComPtr<ILibraryFolderFactory> factory;
  if (FAILED(hr = object->QueryInterface(ILibraryFolderFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
  CComPtr<IDispatch> root;
  if (FAILED(hr = factory->get_Root(&root))) return hr;
  if (!root) return E_POINTER;
  CComPtr<ISysTreeNodeInternal> node;
  if (FAILED(hr = root->QueryInterface(ISysTreeNodeInternal::kIid, reinterpret_cast<void**>(&node)))) return hr;
  return node->ClearChildNodes();
}
