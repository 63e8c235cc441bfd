#include "client/entities/test_plan/test_configs/test_config.h"

#include "client/framework/shared_entity_faces/entity_support_services.h"

TestConfig::TestConfig() {
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRelations3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAuditable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ILinkable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportParameterValues>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportDataRelation>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

HRESULT TestConfig::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  return CMailableEntityFace<TestConfig>::Mail(SendTo, SendCc, Option, Subject, Comment);
}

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
  const VARIANT& given =
      ParameterIds.vt == (VT_BYREF | VT_VARIANT) && ParameterIds.pvarVal ? *ParameterIds.pvarVal : ParameterIds;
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

namespace {

// One member of the configuration's assets through the asset service.
template <class Out, class Call>
HRESULT AssetMember(TestConfig& config, const char* member, Out** out, Call call) {
  const CLogRecord trace = WrapperTrace(member, &config);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!config.InnerEntity()) return TestConfig::kNotAttached;
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  return call(*service, *config.InnerEntity(), config.AutomationObject(), config.ServerLink(), out);
}

}  // namespace

HRESULT TestConfig::get_AssetRelationFactory(IDispatch** pVal) {
  return AssetMember(*this, "get_AssetRelationFactory", pVal,
                     [](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                        IDispatch** out) { return s.RelationFactory(e, w, l, out); });
}

HRESULT TestConfig::get_Using(IList** pVal) {
  return AssetMember(*this, "get_Using", pVal,
                     [](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                        IList** out) { return s.Using(e, w, l, out); });
}

HRESULT TestConfig::get_UsedBy(IList** pVal) {
  return AssetMember(*this, "get_UsedBy", pVal,
                     [](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l,
                        IList** out) { return s.UsedBy(e, w, l, out); });
}

HRESULT TestConfig::get_ContainsBrokenRelation(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_ContainsBrokenRelation", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  return service->ContainsBrokenRelation(*InnerEntity(), AutomationObject(), ServerLink(), pVal);
}

HRESULT TestConfig::HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) {
  const CLogRecord trace = WrapperTrace("HasDependencies", this);
  if (!pVal) return E_POINTER;
  *pVal = DEPENDENCIES_TYPE_NONE;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  LONG value = DEPENDENCIES_TYPE_NONE;
  const HRESULT hr = service->Dependencies(*InnerEntity(), NeedRefresh == VARIANT_TRUE, value);
  if (SUCCEEDED(hr)) *pVal = static_cast<DEPENDENCIES_TYPE>(value);
  return hr;
}

HRESULT TestConfig::Download(BSTR Condition, LONG FilterMask, BSTR* pDownloadInfoXml) {
  return AssetMember(*this, "Download", pDownloadInfoXml,
                     [&](IEntityAssetService& s, CQvBaseField& e, IDispatch* w, const CRemApiLinkXPtr& l, BSTR* out) {
                       CBstr xml;
                       const HRESULT hr = s.DownloadFiles(e, w, l, CBstr(Condition), FilterMask, xml);
                       *out = xml.AllocSysString();
                       return hr;
                     });
}

HRESULT TestConfig::GetEntityStorageSize(BSTR, LONG, LONG* pTotalSize) {
  const CLogRecord trace = WrapperTrace("GetEntityStorageSize", this);
  if (pTotalSize) *pTotalSize = 0;
  return E_NOTIMPL;
}
