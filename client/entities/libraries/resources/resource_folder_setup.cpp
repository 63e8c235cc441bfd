/*
 * Moves the application areas' folder below a holder folder that has just been created. A create
 * raises a flag in OnAfterCreate; OnPostedUnlocked takes that flag after the post, checks the
 * folder's parent and name, and passes its id to the set-up in effect. The tree's own set-up looks
 * through the root's children by name, gives the match its new parent and posts it.
 */
#include "client/entities/libraries/resources/resource_folder_setup.h"

#include "client/core/records/frec.h"
#include "client/entities/libraries/resources/resource_folder_entity.h"
#include "client/idl/resources.h"
#include "platform/com/com_ptr.h"

namespace {

template <class I>
HRESULT FaceOf(IUnknown* object, CComPtr<I>& face) {
  if (!object) return E_UNEXPECTED;
  return object->QueryInterface(I::kIid, reinterpret_cast<void**>(&face));
}

// The sub-folder of the root with the name, in any case; none: S_FALSE.
HRESULT FindBelowRoot(const CRemApiLinkXPtr& link, const CBstr& name, CComPtr<INBResourceFolder>& found) {
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> made;
  HRESULT hr = asking.GetNBResourceFolderFactory(&made);
  if (FAILED(hr)) return hr;
  CComPtr<INBResourceFolderFactory> folders;
  if (FAILED(hr = FaceOf(made.get(), folders))) return hr;
  CComPtr<IDispatch> rootObject;
  if (FAILED(hr = folders->get_Root(&rootObject))) return hr;
  CComPtr<INBResourceFolder> root;
  if (FAILED(hr = FaceOf(rootObject.get(), root))) return hr;
  CComPtr<IDispatch> childrenObject;
  if (FAILED(hr = root->get_NBResourceFolderFactory(&childrenObject))) return hr;
  CComPtr<IBaseFactory> children;
  if (FAILED(hr = FaceOf(childrenObject.get(), children))) return hr;
  // Another client may have made or moved the folder since this one last
  // listed the root.
  BSTR filter = SysAllocString(u"[force_refresh]");
  CComPtr<IList> list;
  hr = children->NewList(filter, &list);
  SysFreeString(filter);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return hr;
  // The list counts from 1, so the last index is the count itself.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(i, &item))) return hr;
    CComPtr<INBResourceFolder> folder;
    // The query gives `folder` a reference of its own, so the variant can be cleared before the
    // folder is used. An item that is no resource folder is passed over and does not end the
    // search.
    const HRESULT asked = item.vt == VT_DISPATCH ? FaceOf(item.pdispVal, folder) : E_NOINTERFACE;
    VariantClear(&item);
    if (FAILED(asked)) continue;
    BSTR text = nullptr;
    if (FAILED(hr = folder->get_Name(&text))) return hr;
    const bool same = CBstr(text).EqualsNoCase(name);
    SysFreeString(text);
    if (same) {
      found = folder;
      return S_OK;
    }
  }
  // S_FALSE is a success code: a caller has to compare with S_OK, since FAILED would take "not
  // found" for a match and leave `found` null.
  return S_FALSE;
}

class CResourceTreeFolderSetup final : public IApplicationAreaFolderSetup {
 public:
  HRESULT SetUpFolder(const CRemApiLinkXPtr& link, LONG folderId) override {
    CComPtr<INBResourceFolder> areas;
    HRESULT hr = FindBelowRoot(link, CBstr(kApplicationAreasFolderName), areas);
    // Without the application areas' folder there is nothing to place yet.
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    if (FAILED(hr = areas->put_ParentId(folderId))) return hr;
    return areas->Post();
  }
};

}  // namespace

std::shared_ptr<IApplicationAreaFolderSetup> ResourceFolderSetupInEffect() {
  // The installed set-up is asked for at each call, so one installed later still takes over from
  // the fallback, which is built once on first use.
  if (std::shared_ptr<IApplicationAreaFolderSetup> installed = ApplicationAreaFolderSetup()) return installed;
  static const std::shared_ptr<IApplicationAreaFolderSetup> own = std::make_shared<CResourceTreeFolderSetup>();
  return own;
}

HRESULT CNBResourceFolderBase::OnAfterCreate(const CFrec&) {
  created_ = true;
  return S_OK;
}

HRESULT CNBResourceFolderBase::OnPostedUnlocked(HRESULT result) {
  bool created = false;
  {
    // The flag is read and cleared in one step, even when the post failed, so a later post of the
    // same folder does not run the set-up again. The block ends the lock before the calls below.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    created = created_;
    created_ = false;
  }
  if (FAILED(result) || !created) return result;
  LONG parent = 0;
  HRESULT hr = GetFieldLong(CBstr(u"RFO_PARENT_ID"), &parent);
  if (FAILED(hr)) return hr;
  // With parent 1 and the name "flc resources" the set-up runs; with parent 7 the post's result
  // goes back unchanged.
  if (parent != kResourceRootFolderId) return result;
  CBstr name;
  if (FAILED(hr = GetFieldString(CBstr(u"RFO_NAME"), name))) return hr;
  if (!name.EqualsNoCase(CBstr(kApplicationAreasHolderName))) return result;
  LONG id = 0;
  if (FAILED(hr = GetNodeId(&id))) return hr;
  hr = ResourceFolderSetupInEffect()->SetUpFolder(link_, id);
  // A failed set-up is reported as the result of the post, although the folder already exists by
  // then. Otherwise the post's own success code is kept.
  return FAILED(hr) ? hr : result;
}
