/*
 * Serves a resource's automation calls by passing them to the attached inner entity or to the
 * asset service. Column members name an RSC_ column and mostly leave the work to shared property
 * helpers. The longer members written out here check and clear the out pointer first, then return
 * kNotAttached when there is no inner entity, so a caller finds a defined value on that failure.
 * The tree-node members give fixed answers and need no entity.
 */
#include "client/entities/libraries/resources/resource.h"

#include "client/framework/shared_entity_faces/asset_support_faces.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"

namespace {

constexpr LONG kResourceNodeType = 11;

}  // namespace

// The class has several IDispatch bases, so each cast names the exact IDispatchImpl to register.
// The subtype, audit and mail faces come last, after the resource's own.
CNBResource::CNBResource() {
  RegisterDualFace(static_cast<IDispatchImpl<INBResource2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IResourceStorage>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRelations3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssets>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRepositoryItems>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IVersionedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISubtypedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAuditable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

// One override serves both mail interfaces. The call must stay qualified: unqualified, it would
// choose this override again and never end.
HRESULT CNBResource::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  return CMailableEntityFace<CNBResource>::Mail(SendTo, SendCc, Option, Subject, Comment);
}

HRESULT CNBResource::get_FileName(BSTR* pVal) { return GetTextProperty("get_FileName", CBstr(u"RSC_FILE_NAME"), pVal); }

// Unlike the other text columns, the name goes to the entity's own PutFileName rather than through
// PutTextProperty, so the entity's handling of file names applies.
HRESULT CNBResource::put_FileName(BSTR newVal) {
  const CLogRecord trace = WrapperTrace("put_FileName", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFileName(CBstr(newVal));
}

HRESULT CNBResource::get_ParentId(LONG* pVal) {
  return GetNumberProperty("get_ParentId", CBstr(u"RSC_PARENT_ID"), pVal);
}

// The number is passed on as a LONG, so the write goes straight to the entity and needs its own
// trace and attachment check.
HRESULT CNBResource::put_ParentId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ParentId", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"RSC_PARENT_ID"), newVal);
}

HRESULT CNBResource::get_Description(BSTR* pVal) {
  return GetTextProperty("get_Description", CBstr(u"RSC_DESCRIPTION"), pVal);
}

HRESULT CNBResource::put_Description(BSTR newVal) {
  return PutTextProperty("put_Description", CBstr(u"RSC_DESCRIPTION"), newVal);
}

HRESULT CNBResource::get_Creator(BSTR* pVal) { return GetTextProperty("get_Creator", CBstr(u"RSC_CREATED_BY"), pVal); }

HRESULT CNBResource::put_Creator(BSTR newVal) {
  return PutTextProperty("put_Creator", CBstr(u"RSC_CREATED_BY"), newVal);
}

HRESULT CNBResource::get_ResourceType(BSTR* pVal) {
  return GetTextProperty("get_ResourceType", CBstr(u"RSC_TYPE"), pVal);
}

HRESULT CNBResource::put_ResourceType(BSTR newVal) {
  return PutTextProperty("put_ResourceType", CBstr(u"RSC_TYPE"), newVal);
}

HRESULT CNBResource::get_Location(BSTR* pVal) {
  return GetTextProperty("get_Location", CBstr(u"RSC_LOCATION_TYPE"), pVal);
}

HRESULT CNBResource::put_Location(BSTR newVal) {
  return PutTextProperty("put_Location", CBstr(u"RSC_LOCATION_TYPE"), newVal);
}

HRESULT CNBResource::Progress(LONG* Total, LONG* Current) {
  const CLogRecord trace = WrapperTrace("Progress", this);
  // A resource's transfers are not watched through it.
  if (Total) *Total = 0;
  if (Current) *Current = 0;
  return S_OK;
}

HRESULT CNBResource::get_ExtendedStorage(LONG nEntityType, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ExtendedStorage", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Only 0 is accepted, and this is tested before the attachment: type 3 on an unattached object
  // gives E_INVALIDARG, not kNotAttached.
  if (nEntityType != 0) return E_INVALIDARG;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ScriptStorage(pVal);
}

HRESULT CNBResource::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kResourceNodeType;
  return S_OK;
}

// pNode may be null. When given, it is cleared although the call fails, so the caller never holds
// a stale pointer.
HRESULT CNBResource::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CNBResource::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CNBResource::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}

// Upload and download share the entity's Transfer, whose first argument chooses the direction:
// true here, false for a download. Any synchronize value but 0 counts as true, so 1 works as well
// as VARIANT_TRUE (-1).
HRESULT CNBResource::UploadResource(BSTR resourcePath, VARIANT_BOOL synchronize) {
  const CLogRecord trace = WrapperTrace("UploadResource", this);
  if (!InnerEntity()) return kNotAttached;
  // Transfer needs somewhere to put the root path; an upload has no out value for it and drops it.
  CBstr root;
  return InnerEntity()->Transfer(true, CBstr(resourcePath), synchronize != VARIANT_FALSE, AutomationObject(), root);
}

HRESULT CNBResource::DownloadResource(BSTR resourcePath, VARIANT_BOOL synchronize, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("DownloadResource", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr root;
  const HRESULT hr =
      InnerEntity()->Transfer(false, CBstr(resourcePath), synchronize != VARIANT_FALSE, AutomationObject(), root);
  // The path is handed out only on success, as a new string that the caller frees; otherwise pVal
  // stays null.
  if (SUCCEEDED(hr)) *pVal = root.AllocSysString();
  return hr;
}

HRESULT CNBResource::Clean() {
  const CLogRecord trace = WrapperTrace("Clean", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Clean(AutomationObject());
}

// Both repository path members let the entity fill a local CBstr and allocate the caller's string
// only after success, so a failure leaves pVal null with nothing to free.
HRESULT CNBResource::get_ServerRepositoryPath(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_ServerRepositoryPath", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  const HRESULT hr = InnerEntity()->ServerRepositoryPath(path);
  if (SUCCEEDED(hr)) *pVal = path.AllocSysString();
  return hr;
}

HRESULT CNBResource::get_ClientRepositoryPath(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_ClientRepositoryPath", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  const HRESULT hr = InnerEntity()->ClientRepositoryPath(path);
  if (SUCCEEDED(hr)) *pVal = path.AllocSysString();
  return hr;
}

// This and the similar asset members differ only in the service method they name by member
// pointer; its signature must match the type of pVal. Calls that take more arguments use helpers
// of their own.
HRESULT CNBResource::get_AssetRelationFactory(IDispatch** pVal) {
  return ForwardToAssetService(*this, "get_AssetRelationFactory", pVal, &IEntityAssetService::RelationFactory);
}

HRESULT CNBResource::get_Using(IList** pVal) {
  return ForwardToAssetService(*this, "get_Using", pVal, &IEntityAssetService::Using);
}

HRESULT CNBResource::get_UsedBy(IList** pVal) {
  return ForwardToAssetService(*this, "get_UsedBy", pVal, &IEntityAssetService::UsedBy);
}

HRESULT CNBResource::get_ContainsBrokenRelation(VARIANT_BOOL* pVal) {
  return ForwardToAssetService(*this, "get_ContainsBrokenRelation", pVal, &IEntityAssetService::ContainsBrokenRelation);
}

HRESULT CNBResource::Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) {
  return DownloadThroughAssetService(*this, Condition, FilterMask, pDownloadInfoXml);
}

// Only tests tell the size of their stored files; a resource answers the
// member without counting.
HRESULT CNBResource::GetEntityStorageSize(BSTR, LONG, LONG* pTotalSize) {
  if (pTotalSize) *pTotalSize = 0;
  return E_NOTIMPL;
}

HRESULT CNBResource::HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) {
  // Only VARIANT_TRUE (-1) asks for a refresh; a NeedRefresh of 1 counts as false here, unlike
  // synchronize in the transfers.
  return DependenciesThroughAssetService(*this, NeedRefresh == VARIANT_TRUE, pVal);
}

HRESULT CNBResource::get_UserAssetFactory(IDispatch** pVal) {
  return ForwardToAssetService(*this, "get_UserAssetFactory", pVal, &IEntityAssetService::UserAssetFactory);
}

HRESULT CNBResource::get_AssetRepositoryItemFactory(IDispatch** pVal) {
  return ForwardToAssetService(*this, "get_AssetRepositoryItemFactory", pVal,
                               &IEntityAssetService::RepositoryItemFactory);
}

HRESULT CNBResource::get_VersionNumber(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_VersionNumber", this);
  if (!pVal) return E_POINTER;
  *pVal = -1;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_VersionNumber(InnerEntityRef(), CBstr(u"RSC"), pVal, ServerLink());
}

HRESULT CNBResource::get_IsViewOnly(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsViewOnly", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  // The entity decides this without the column prefix or server link that the other version
  // members pass.
  return InnerEntity()->get_IsViewOnly(pVal);
}

HRESULT CNBResource::get_VC(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_VC", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // A type outside version control is no error: the call succeeds with pVal null, so callers must
  // test the pointer as well as the result.
  if (InnerEntity()->TypeNotUnderVcs()) return S_OK;
  return InnerEntity()->get_VC(InnerEntityRef(), CBstr(u"RSC"), pVal, ServerLink());
}

HRESULT CNBResource::get_VersionData(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_VersionData", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // No version-control test precedes this call, so a type without a VC object still reaches the
  // entity's get_VersionData.
  return InnerEntity()->get_VersionData(InnerEntityRef(), CBstr(u"RSC"), pVal, ServerLink());
}
