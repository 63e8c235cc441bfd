/*
 * Carries automation calls on a test configuration to the entity behind the wrapper,
 * InnerEntity(). The getters that reach the entity directly keep one order: trace, refuse a null
 * pointer, clear the out slot, refuse a detached wrapper with kNotAttached, then delegate, so the
 * slot holds no leftovers when the call fails. Calls that may have to act for the wrapper also
 * hand down AutomationObject(). Asset questions go to shared helpers around the asset service
 * instead, and two members answer E_NOTIMPL outright.
 */
#include "client/entities/test_plan/test_configs/test_config.h"

#include "client/framework/shared_entity_faces/asset_support_faces.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"

// The class has several IDispatchImpl bases, so each cast names the one face being registered.
TestConfig::TestConfig() {
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRelations3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAuditable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ILinkable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportParameterValues>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportDataRelation>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

// The qualified name picks the mailing mixin's implementation; an unqualified call would come back
// to this override and recurse.
HRESULT TestConfig::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  return CMailableEntityFace<TestConfig>::Mail(SendTo, SendCc, Option, Subject, Comment);
}

// Only the parameter, data relation and asset faces are answered here; any other interface id is
// left to Base.
HRESULT TestConfig::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == ISupportParameterValues::kIid || riid == ISupportDataRelation::kIid ||
      riid == ISupportAssetRelations::kIid || riid == ISupportAssetRelations2::kIid ||
      riid == ISupportAssetRelations3::kIid) {
    return S_OK;
  }
  return Base::InterfaceSupportsErrorInfo(riid);
}

HRESULT TestConfig::get_CreationDate(DATE* pVal) {
  const CLogRecord trace = WrapperTrace("get_CreationDate", this);
  if (!pVal) return E_POINTER;
  *pVal = 0.0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFieldDate(CBstr(u"TSC_CREATION_DATE"), pVal);
}

HRESULT TestConfig::get_HasCoverage(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasCoverage", this);
  // A null pointer is tolerated here, since the answer is E_NOTIMPL either way.
  if (pVal) *pVal = VARIANT_FALSE;
  return E_NOTIMPL;
}

HRESULT TestConfig::put_TheDataUsage(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_TheDataUsage", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutTheDataUsage(newVal, AutomationObject());
}

HRESULT TestConfig::ResetSelectedInstancesParameters(VARIANT ParameterIds) {
  const CLogRecord trace = WrapperTrace("ResetSelectedInstancesParameters", this);
  if (!InnerEntity()) return kNotAttached;
  // Script callers may pass a reference to a variant; one such level is unwrapped. The result
  // refers to the caller's variant and is not a copy, so there is nothing to clear here.
  const VARIANT& given =
      ParameterIds.vt == (VT_BYREF | VT_VARIANT) && ParameterIds.pvarVal ? *ParameterIds.pvarVal : ParameterIds;
  // Automation marks an omitted optional argument with VT_ERROR. That, an empty or null variant
  // and a null string all go down as a null pointer, which the entity sends as "All".
  if (given.vt == VT_EMPTY || given.vt == VT_NULL || given.vt == VT_ERROR ||
      (given.vt == VT_BSTR && !given.bstrVal)) {
    return InnerEntity()->ResetSelectedInstancesParameters(nullptr);
  }
  const CBstr ids(CBstr::FromVariant(given));
  return InnerEntity()->ResetSelectedInstancesParameters(&ids);
}

HRESULT TestConfig::get_ParameterValueFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ParameterValueFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ParameterValueFactory(pVal);
}

HRESULT TestConfig::CreateDataRelation(LONG ResourceId, VARIANT DataMapping, IDispatch** pRel) {
  const CLogRecord trace = WrapperTrace("CreateDataRelation", this);
  if (!pRel) return E_POINTER;
  *pRel = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CreateDataRelation(ResourceId, DataMapping, pRel, AutomationObject());
}

HRESULT TestConfig::GetDataRelation(BSTR OwnerType, IDispatch** pRel) {
  const CLogRecord trace = WrapperTrace("GetDataRelation", this);
  if (!pRel) return E_POINTER;
  *pRel = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // A null BSTR means no owner type was asked for and must stay a null pointer. An empty but
  // allocated string becomes a text instead, which the entity refuses with E_INVALIDARG.
  if (!OwnerType) return InnerEntity()->GetDataRelation(nullptr, pRel, AutomationObject());
  const CBstr owner(OwnerType);
  return InnerEntity()->GetDataRelation(&owner, pRel, AutomationObject());
}

HRESULT TestConfig::GetActiveDataRelation(IDispatch** pRel) {
  const CLogRecord trace = WrapperTrace("GetActiveDataRelation", this);
  if (!pRel) return E_POINTER;
  *pRel = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetActiveDataRelation(pRel, AutomationObject());
}

HRESULT TestConfig::get_AssetRelationFactory(IDispatch** pVal) {
  return ForwardToAssetService(*this, "get_AssetRelationFactory", pVal, &IEntityAssetService::RelationFactory);
}

HRESULT TestConfig::get_Using(IList** pVal) {
  return ForwardToAssetService(*this, "get_Using", pVal, &IEntityAssetService::Using);
}

HRESULT TestConfig::get_UsedBy(IList** pVal) {
  return ForwardToAssetService(*this, "get_UsedBy", pVal, &IEntityAssetService::UsedBy);
}

HRESULT TestConfig::get_ContainsBrokenRelation(VARIANT_BOOL* pVal) {
  return ForwardToAssetService(*this, "get_ContainsBrokenRelation", pVal, &IEntityAssetService::ContainsBrokenRelation);
}

HRESULT TestConfig::HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) {
  // Only VARIANT_TRUE, which is -1, counts as asking for a refresh.
  return DependenciesThroughAssetService(*this, NeedRefresh == VARIANT_TRUE, pVal);
}

HRESULT TestConfig::Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) {
  return DownloadThroughAssetService(*this, Condition, FilterMask, pDownloadInfoXml);
}

HRESULT TestConfig::GetEntityStorageSize(BSTR, LONG, LONG* pTotalSize) {
  const CLogRecord trace = WrapperTrace("GetEntityStorageSize", this);
  if (pTotalSize) *pTotalSize = 0;
  return E_NOTIMPL;
}
