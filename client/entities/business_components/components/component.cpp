/*
 * Exposes a component to automation clients by passing calls to its inner entity. A typical getter
 * rejects a null out pointer first, then sets a neutral result, then returns kNotAttached if there
 * is no inner entity, so a caller that ignores the error still reads a defined value. Plain yes/no
 * columns share GetYesFlag and PutYesFlag, while columns with other rules are read and judged in
 * their own getters. get_Folder goes further than the entity and finds its answer through the
 * connection's folder factory.
 */
#include "client/entities/business_components/components/component.h"

#include "client/core/text/value_text.h"
#include "client/idl/factory_base.h"
#include "platform/com/dispatch_driver.h"

CComponent::CComponent() : CWrapperExtensions<CComponent>(*this) {
  // Each of these interfaces has its own IDispatchImpl base inside the object. The cast selects
  // which of them is registered; without it the conversion would not name one particular base.
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRelations3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssets>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRepositoryItems>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IVersionedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IObjectLockingSupport3>*>(this));
}

HRESULT CComponent::get_VersionNumber(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_VersionNumber", this);
  if (!pVal) return E_POINTER;
  *pVal = -1;
  if (!InnerEntity()) return kNotAttached;
  // The text CO is the same prefix that the column names read in this class carry, as in
  // CO_FOLDER_ID. If the component is not attached, the caller is left with -1.
  return InnerEntity()->get_VersionNumber(InnerEntityRef(), CBstr(u"CO"), pVal, ServerLink());
}

HRESULT CComponent::get_IsViewOnly(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsViewOnly", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_IsViewOnly(pVal);
}

HRESULT CComponent::get_VC(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_VC", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_VC(InnerEntityRef(), CBstr(u"CO"), pVal, ServerLink());
}

HRESULT CComponent::get_VersionData(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_VersionData", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_VersionData(InnerEntityRef(), CBstr(u"CO"), pVal, ServerLink());
}

// Reads a flag column as text; member only names the call in the trace. An empty column gives
// false unless emptyIsYes is set, and both getters that use this method pass false.
HRESULT CComponent::GetYesFlag(const char* member, const char16_t* column, bool emptyIsYes, VARIANT_BOOL* value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!value) return E_POINTER;
  *value = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(column), text);
  // If the column cannot be read, the error is returned and the value stays VARIANT_FALSE.
  if (FAILED(hr)) return hr;
  *value = text.IsYes() || (emptyIsYes && text.IsEmpty()) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CComponent::PutYesFlag(const char* member, const char16_t* column, VARIANT_BOOL value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!InnerEntity()) return kNotAttached;
  // The flag is written as text through BoolToYN, since GetYesFlag reads the column back as text.
  return InnerEntity()->PutFieldString(CBstr(column), BoolToYN(value));
}

HRESULT CComponent::get_ComponentParamFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ComponentParamFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParamFactory(pVal);
}

HRESULT CComponent::get_FacetFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_FacetFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFacetFactory(pVal);
}

HRESULT CComponent::BusinessProcesses(IList** pVal) {
  const CLogRecord trace = WrapperTrace("BusinessProcesses", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->BusinessProcesses(pVal);
}

HRESULT CComponent::get_IsIteratable(VARIANT_BOOL* pVal) {
  // Only an explicit "N" makes a component one that cannot be iterated.
  const CLogRecord trace = WrapperTrace("get_IsIteratable", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  // GetYesFlag does not fit here: even with emptyIsYes it gives false for a text that is neither
  // empty nor a yes. Here an empty column or an unknown text gives true, and only N or n gives
  // false.
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"CO_IS_ITERATABLE"), text);
  if (FAILED(hr)) return hr;
  *pVal = text.EqualsNoCase(CBstr(u"N")) ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT CComponent::put_IsIteratable(VARIANT_BOOL newVal) {
  return PutYesFlag("put_IsIteratable", u"CO_IS_ITERATABLE", newVal);
}

HRESULT CComponent::get_IsObsolete(VARIANT_BOOL* pVal) {
  return GetYesFlag("get_IsObsolete", u"CO_IS_OBSOLETE", false, pVal);
}

HRESULT CComponent::get_HasPicture(VARIANT_BOOL* pVal) {
  return GetYesFlag("get_HasPicture", u"CO_HAS_PICTURE", false, pVal);
}

HRESULT CComponent::put_HasPicture(VARIANT_BOOL newVal) { return PutYesFlag("put_HasPicture", u"CO_HAS_PICTURE", newVal); }

HRESULT CComponent::get_HasScript(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasScript", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  // A script is assumed for any type that is neither empty nor MANUAL in whatever case, so a type
  // this code does not know also gives true.
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"CO_SCRIPT_TYPE"), text);
  if (FAILED(hr)) return hr;
  *pVal = !text.IsEmpty() && !text.EqualsNoCase(CBstr(u"MANUAL")) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CComponent::get_IsChangeDetectable(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsChangeDetectable", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  // The column is compared as text, not as a number: "1" gives true, while "01" or an empty column
  // gives false.
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"CO_FLCA_COMPONENT_TYPE"), text);
  if (FAILED(hr)) return hr;
  *pVal = text == u"1" ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CComponent::get_HasDynamicDateParameterValue(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasDynamicDateParameterValue", this);
  // The result is cleared even though the call is not supported. A null pointer is tolerated and
  // gives E_NOTIMPL too, not E_POINTER.
  if (pVal) *pVal = VARIANT_FALSE;
  return E_NOTIMPL;
}

HRESULT CComponent::get_Folder(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Folder", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The obsolete flag decides the route: an obsolete component is answered with the folder
  // factory's Obsolete property, whatever its CO_FOLDER_ID says, and the others with the folder of
  // that id.
  VARIANT_BOOL obsolete = VARIANT_FALSE;
  HRESULT hr = get_IsObsolete(&obsolete);
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> folders;
  CRemApiLinkXPtr link = ServerLink();
  if (FAILED(hr = link.GetComponentFolderFactory(&folders))) return hr;
  // The call can succeed and still give no factory, so the pointer is tested before it is used.
  if (!folders) return E_FAIL;
  VARIANT result;
  VariantInit(&result);
  if (obsolete != VARIANT_FALSE) {
    hr = qv::com::GetProperty(folders.get(), u"Obsolete", &result);
  } else {
    VARIANT folderId;
    VariantInit(&folderId);
    if (FAILED(hr = InnerEntity()->get_Field(CBstr(u"CO_FOLDER_ID"), &folderId, nullptr))) return hr;
    CComPtr<IBaseFactory> factory;
    // Items are fetched by key through IBaseFactory, which has to be asked for because the link
    // hands out a plain IDispatch.
    hr = folders->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) {
      CComPtr<IDispatch> folder;
      hr = factory->get_Item(folderId, &folder);
      if (SUCCEEDED(hr)) *pVal = folder.Detach();
    }
    // The id variant may own a string, so it is cleared whether or not the folder was found. The
    // lookup's result is returned unchanged, with the out pointer still null on failure.
    VariantClear(&folderId);
    return hr;
  }
  if (FAILED(hr)) return hr;
  // The reference moves from the variant to the caller. Marking the variant empty keeps
  // VariantClear from releasing an object the caller now owns. If the property holds something
  // other than an object, the call succeeds with a null folder.
  if (result.vt == VT_DISPATCH) {
    *pVal = result.pdispVal;
    result.pdispVal = nullptr;
    result.vt = VT_EMPTY;
  }
  VariantClear(&result);
  return S_OK;
}

HRESULT CComponent::get_ApplicationAreaID(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_ApplicationAreaID", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = InnerEntity()->get_Field(CBstr(u"CO_APP_AREA_ID"), &value, nullptr);
  if (FAILED(hr)) return hr;
  VARIANT number;
  VariantInit(&number);
  // A value that cannot be read as a number leaves 0 and still succeeds: the text "42" gives 42,
  // the text "abc" gives 0. The converted variant holds a plain integer, so only the source
  // variant needs clearing.
  if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4))) *pVal = number.lVal;
  VariantClear(&value);
  return S_OK;
}

HRESULT CComponent::put_ApplicationAreaID(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ApplicationAreaID", this);
  if (!InnerEntity()) return kNotAttached;
  VARIANT value;
  VariantInit(&value);
  // A VT_I4 variant owns no memory, so it needs no clearing after the call.
  value.vt = VT_I4;
  value.lVal = newVal;
  return InnerEntity()->put_Field(CBstr(u"CO_APP_AREA_ID"), value, AutomationObject());
}

// The string argument is ignored; the inner entity is told to delete the picture without a name.
HRESULT CComponent::DeletePicture(BSTR) {
  const CLogRecord trace = WrapperTrace("DeletePicture", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->DeletePicture();
}

HRESULT CComponent::GetFlow(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("GetFlow", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFlow(pVal);
}

HRESULT CComponent::GetComponentParametersNames(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("GetComponentParametersNames", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr names;
  const HRESULT hr = InnerEntity()->GetComponentParametersNames(names);
  // The caller receives a newly allocated string and must free it. On failure nothing is allocated
  // and the pointer stays null.
  if (SUCCEEDED(hr)) *pVal = names.AllocSysString();
  return hr;
}

HRESULT CComponent::ClearShadowCompLockingAfterPostFlow() {
  const CLogRecord trace = WrapperTrace("ClearShadowCompLockingAfterPostFlow", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ClearShadowLocking();
}

HRESULT CComponent::get_IsLockedByOtherSession(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsLockedByOtherSession", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->IsLockedByOtherSession(pVal);
}

HRESULT CComponent::get_ExtendedStorage(LONG EntityType, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ExtendedStorage", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ExtendedStorage(EntityType, AutomationObject(), pVal);
}

HRESULT CComponent::UploadSnapshot(BSTR SnapshotSourcePath) {
  const CLogRecord trace = WrapperTrace("UploadSnapshot", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->UploadSnapshot(CBstr(SnapshotSourcePath));
}

HRESULT CComponent::get_ComponentStepFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ComponentStepFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetStepFactory(pVal);
}

HRESULT CComponent::SetStepsData() {
  const CLogRecord trace = WrapperTrace("SetStepsData", this);
  if (!InnerEntity()) return kNotAttached;
  // The entity is handed this component's automation object along with the call, as in
  // put_ApplicationAreaID and get_ExtendedStorage.
  return InnerEntity()->SetStepsData(AutomationObject());
}

HRESULT CComponent::GetEntityStorageSize(BSTR, LONG, LONG* pTotalSize) {
  // The size is set to 0 when a pointer is given; the answer is E_NOTIMPL either way, attached or
  // not.
  if (pTotalSize) *pTotalSize = 0;
  return E_NOTIMPL;
}
