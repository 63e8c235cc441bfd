#include "client/entities/business_components/bp_models/bp_model_wrappers.h"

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

}  // namespace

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
