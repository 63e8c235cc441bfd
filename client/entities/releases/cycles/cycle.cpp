#include "client/entities/releases/cycles/cycle.h"

namespace {

constexpr LONG kCycleNodeType = 3;

}  // namespace

HRESULT CCycle::GetDate(const char* member, const char16_t* column, DATE* value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!value) return E_POINTER;
  *value = 0.0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetFieldDate(CBstr(column), value);
}

HRESULT CCycle::PutDate(const char* member, const char16_t* column, DATE value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!InnerEntity()) return kNotAttached;
  VARIANT date;
  VariantInit(&date);
  date.vt = VT_DATE;
  date.date = value;
  return InnerEntity()->put_Field(CBstr(column), date, AutomationObject());
}

HRESULT CCycle::Mail(BSTR SendTo, BSTR SendCc, LONG Option, BSTR Subject, BSTR Comment) {
  const CLogRecord trace = WrapperTrace("Mail", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Mail(CBstr(SendTo), CBstr(SendCc), Option, CBstr(Subject), CBstr(Comment));
}

HRESULT CCycle::get_Parent(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Parent", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParentObject(pVal, AutomationObject(), ServerLink());
}

HRESULT CCycle::DaysLeft(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("DaysLeft", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->DaysLeft(pVal);
}

HRESULT CCycle::get_ReleaseManagementInfo(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_ReleaseManagementInfo", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ManagementInfo(pVal);
}

HRESULT CCycle::ConvertEntityToTestSet(INT TSFolderFatherId, BSTR TSFolderName, BSTR TestFilter, BSTR GroupBy,
                                       LONG* pTestSetFolderId) {
  const CLogRecord trace = WrapperTrace("ConvertEntityToTestSet", this);
  if (!pTestSetFolderId) return E_POINTER;
  *pTestSetFolderId = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->ConvertToTestSet(TSFolderFatherId, CBstr(TSFolderName), CBstr(TestFilter), CBstr(GroupBy),
                                         pTestSetFolderId);
}

HRESULT CCycle::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kCycleNodeType;
  return S_OK;
}

HRESULT CCycle::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CCycle::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CCycle::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}
