#include "client/entities/business_components/bp_models/bp_model_wrappers.h"

#include "client/entities/test_plan/test_folders/convert_to_test_set.h"

namespace {

constexpr LONG kFolderNodeType = 18;
constexpr LONG kModelNodeType = 19;

template <class W, class Body>
HRESULT WithEntity(W& self, const char* member, IDispatch** out, Body body) {
  const CLogRecord trace = WrapperTrace(member, &self);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!self.InnerEntity()) return W::kNotAttached;
  return body(*self.InnerEntity());
}

// The model's version members: its version columns are those of prefix
// "BPMM".
template <class Out, class Body>
HRESULT Versioned(CBPModel& self, const char* member, Out* out, Out cleared, Body body) {
  const CLogRecord trace = WrapperTrace(member, &self);
  if (!out) return E_POINTER;
  *out = cleared;
  if (!self.InnerEntity()) return CBPModel::kNotAttached;
  return body(*self.InnerEntity(), CBstr(u"BPMM"));
}

}  // namespace

CBPModelFolder::CBPModelFolder() {
  RegisterDualFace(static_cast<IDispatchImpl<IAuditable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

HRESULT CBPModelFolder::get_BPModelFactory(IDispatch** pVal) {
  return WithEntity(*this, "get_BPModelFactory", pVal, [&](CBPModelFolderBase& e) { return e.GetModelFactory(pVal); });
}

HRESULT CBPModelFolder::get_BPModelFolderFactory(IDispatch** pVal) {
  return WithEntity(*this, "get_BPModelFolderFactory", pVal,
                    [&](CBPModelFolderBase& e) { return e.GetFolderFactory(pVal); });
}

HRESULT CBPModelFolder::get_Parent(IDispatch** pVal) {
  return WithEntity(*this, "get_Parent", pVal, [&](CBPModelFolderBase& e) {
    return e.GetParentObject(pVal, AutomationObject(), ServerLink());
  });
}

HRESULT CBPModelFolder::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  const CLogRecord trace = WrapperTrace("Mail", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
}

HRESULT CBPModelFolder::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kFolderNodeType;
  return S_OK;
}

CBPModel::CBPModel() {
  RegisterDualFace(static_cast<IDispatchImpl<IConvertToTestSet>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRelations3>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssets>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportAssetRepositoryItems>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IVersionedEntity>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAuditable>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IAlertable2Dispatch>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IBPMRepresentable2>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IMailableEntity>*>(this));
}

HRESULT CBPModel::Refresh() {
  const CLogRecord trace = WrapperTrace("Refresh", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RefreshWithAlerts();
}

HRESULT CBPModel::get_VersionNumber(LONG* pVal) {
  return Versioned(*this, "get_VersionNumber", pVal, LONG{-1}, [&](CBPModelBase& e, const CBstr& prefix) {
    return e.get_VersionNumber(InnerEntityRef(), prefix, pVal, ServerLink());
  });
}

HRESULT CBPModel::get_IsViewOnly(VARIANT_BOOL* pVal) {
  return Versioned(*this, "get_IsViewOnly", pVal, VARIANT_BOOL{VARIANT_FALSE},
                   [&](CBPModelBase& e, const CBstr&) { return e.get_IsViewOnly(pVal); });
}

HRESULT CBPModel::get_VC(IDispatch** pVal) {
  return Versioned(*this, "get_VC", pVal, static_cast<IDispatch*>(nullptr), [&](CBPModelBase& e, const CBstr& prefix) {
    return e.get_VC(InnerEntityRef(), prefix, pVal, ServerLink());
  });
}

HRESULT CBPModel::get_VersionData(IDispatch** pVal) {
  return Versioned(*this, "get_VersionData", pVal, static_cast<IDispatch*>(nullptr),
                   [&](CBPModelBase& e, const CBstr& prefix) {
                     return e.get_VersionData(InnerEntityRef(), prefix, pVal, ServerLink());
                   });
}

HRESULT CBPModel::ConvertEntityToTestSet(INT TSFolderFatherId, BSTR TSFolderName, BSTR TestFilter, BSTR GroupBy,
                                         LONG* pTestSetFolderId) {
  const CLogRecord trace = WrapperTrace("ConvertEntityToTestSet", this);
  if (!pTestSetFolderId) return E_POINTER;
  *pTestSetFolderId = 0;
  if (!InnerEntity()) return kNotAttached;
  return ConvertEntityToTestSetImpl(TSFolderFatherId, CBstr(TSFolderName), CBstr(TestFilter), CBstr(GroupBy),
                                    pTestSetFolderId, ServerLink());
}

HRESULT CBPModelElement::get_EntitySubtype(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_EntitySubtype", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_EntitySubtype(pVal);
}

HRESULT CBPModel::put_ParentId(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ParentId", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"BPMM_PARENT_ID"), newVal);
}

HRESULT CBPModel::get_BPModelPathFactory(IDispatch** pVal) {
  return WithEntity(*this, "get_BPModelPathFactory", pVal, [&](CBPModelBase& e) { return e.GetPathFactory(pVal); });
}

HRESULT CBPModel::get_BPModelElementFactory(IDispatch** pVal) {
  return WithEntity(*this, "get_BPModelElementFactory", pVal,
                    [&](CBPModelBase& e) { return e.GetElementFactory(pVal); });
}

HRESULT CBPModel::get_RepReqRootFolderId(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_repReqRootFolderId", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr folder;
  const HRESULT hr = InnerEntity()->GetRepReqRootFolderId(folder);
  if (SUCCEEDED(hr)) *pVal = folder.AllocSysString();
  return hr;
}

HRESULT CBPModel::PostProcess(VARIANT_BOOL update, bool representativesOnly, LONG parentId, VARIANT_BOOL* done) {
  const CLogRecord trace = WrapperTrace("ImportPostProcessAndRepHandle", this);
  if (done) *done = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  const HRESULT hr = InnerEntity()->ImportPostProcess(update, representativesOnly, parentId);
  if (SUCCEEDED(hr) && done) *done = VARIANT_TRUE;
  return hr;
}

HRESULT CBPModel::ImportPostProcess(VARIANT_BOOL UpdateFlag, LONG ParentId, VARIANT_BOOL* pVal) {
  return PostProcess(UpdateFlag, false, ParentId, pVal);
}

HRESULT CBPModel::HandleRepresentativeRequirements(VARIANT_BOOL UpdateFlag, LONG ParentId, VARIANT_BOOL* pVal) {
  return PostProcess(UpdateFlag, true, ParentId, pVal);
}

HRESULT CBPModel::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  const CLogRecord trace = WrapperTrace("Mail", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
}

HRESULT CBPModel::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kModelNodeType;
  return S_OK;
}

HRESULT CBPMLink::get_FromReq(IDispatch** pVal) {
  return WithEntity(*this, "get_FromReq", pVal,
                    [&](CQvBaseBPMLink& e) { return e.GetRequirement(u"BPML_FROM_REQ_ID", pVal); });
}

HRESULT CBPMLink::get_ToReq(IDispatch** pVal) {
  return WithEntity(*this, "get_ToReq", pVal,
                    [&](CQvBaseBPMLink& e) { return e.GetRequirement(u"BPML_TO_REQ_ID", pVal); });
}
