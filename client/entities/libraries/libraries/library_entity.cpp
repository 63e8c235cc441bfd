/*
 * Implements the library entity over its stored columns and the factories bound to it. Part and
 * baseline factories are kept in the entity and handed out again, while content-part factories are
 * made per call. Listing the children runs through the kept baseline factory, so the first listing
 * may also be what creates it.
 */
#include "client/entities/libraries/libraries/library_entity.h"

#include <mutex>

#include "client/entities/libraries/library_folders/tree_root.h"
#include "client/idl/factory_base.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "platform/com/com_ptr.h"

HRESULT CQvBaseLibrary::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> object;
  const HRESULT hr = LibraryFolderFactoryOf(link, &object);
  if (FAILED(hr)) return hr;
  // QueryInterface gives the caller a reference of its own; the one held by the local pointer is
  // released on return.
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CQvBaseLibrary::SetLibType(LONG libType) { return PutFieldLong(CBstr(u"LIB_TYPE"), libType); }

// Columns written before a failure keep their new values. If LIB_CFR_LIBRARY_ID fails, for
// instance, the domain, project and library name are already set.
HRESULT CQvBaseLibrary::SetCreatedFromInfo(const CBstr& domain, const CBstr& project, const CBstr& libraryName,
                                           LONG libraryId, const CBstr& baselineName, LONG baselineId) {
  HRESULT hr = PutFieldString(CBstr(u"LIB_CFR_DOMAIN_NAME"), domain);
  if (SUCCEEDED(hr)) hr = PutFieldString(CBstr(u"LIB_CFR_PROJECT_NAME"), project);
  if (SUCCEEDED(hr)) hr = PutFieldString(CBstr(u"LIB_CFR_LIBRARY_ORIGNAME"), libraryName);
  if (SUCCEEDED(hr)) hr = PutFieldLong(CBstr(u"LIB_CFR_LIBRARY_ID"), libraryId);
  if (SUCCEEDED(hr)) hr = PutFieldString(CBstr(u"LIB_CFR_BASELINE_ORIGNAME"), baselineName);
  if (SUCCEEDED(hr)) hr = PutFieldLong(CBstr(u"LIB_CFR_BASELINE_ID"), baselineId);
  return hr;
}

HRESULT CQvBaseLibrary::CreateContentPartFactory(IDispatch** factory) {
  return CreateFactoryOwnedBy(*this, kLibraryType, u"CContentPartFactory", link_, factory);
}

// The class name and the slot must belong together, since a filled slot is what later calls get
// back. Both slots share factoriesLock_.
HRESULT CQvBaseLibrary::KeptFactory(const char16_t* factoryClass, CComPtr<IDispatch>& kept, IDispatch** factory) {
  return KeptOwnedChildFactory(*this, kLibraryType, link_, factoryClass, factoriesLock_, kept, factory);
}

HRESULT CQvBaseLibrary::GetLibraryPartFactory(IDispatch** factory) {
  return KeptFactory(u"CLibraryPartFactory", partFactory_, factory);
}

HRESULT CQvBaseLibrary::GetBaselineFactory(IDispatch** factory) {
  return KeptFactory(u"CBaselineFactory", baselineFactory_, factory);
}

HRESULT CQvBaseLibrary::GetChildren(IList** children, IDispatch*, const CRemApiLinkXPtr&) {
  if (!children) return E_POINTER;
  *children = nullptr;
  CComPtr<IDispatch> object;
  HRESULT hr = GetBaselineFactory(&object);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> baselines;
  if (FAILED(hr = object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&baselines)))) return hr;
  BSTR all = SysAllocString(u"");
  hr = baselines->NewList(all, children);
  // Freed before the result is looked at, so that success and failure both release the string.
  SysFreeString(all);
  // A success without a list is turned into an error, so callers may use the list whenever the
  // call succeeds.
  if (SUCCEEDED(hr) && !*children) return E_POINTER;
  return hr;
}
