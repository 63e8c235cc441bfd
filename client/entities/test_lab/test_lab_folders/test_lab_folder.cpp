/*
 * Passes automation calls on a test-lab folder to the entity behind it, adding the server link or
 * the automation object where the entity's method takes one. Forwarding methods with out
 * parameters reject null pointers and reset the results before looking for the entity, so a caller
 * that gets kNotAttached still finds defined values. The node type is answered here without the
 * entity, and the remaining node calls report that they are not implemented.
 */
#include "client/entities/test_lab/test_lab_folders/test_lab_folder.h"

HRESULT CTestLabFolder::get_TestLabFolderFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_TestLabFolderFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_TestLabFolderFactory(pVal, ServerLink());
}

HRESULT CTestLabFolder::get_TestSetFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_TestSetFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_TestSetFactory(pVal, ServerLink());
}

HRESULT CTestLabFolder::get_TargetCycle(VARIANT* pVal) {
  const CLogRecord trace = WrapperTrace("get_TargetCycle", this);
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_TargetCycle(pVal, AutomationObject());
}

// The entity needs both extras: with the automation object and the link it finds the father folder
// whose cycle the new value is checked against.
HRESULT CTestLabFolder::put_TargetCycle(VARIANT newVal) {
  const CLogRecord trace = WrapperTrace("put_TargetCycle", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->put_TargetCycle(newVal, AutomationObject(), ServerLink());
}

HRESULT CTestLabFolder::get_TestInstanceFlatViewFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_TestInstanceFlatViewFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_TestInstanceFlatViewFactory(pVal, ServerLink());
}

HRESULT CTestLabFolder::GetInstancesInformation(LONG* pAll, LONG* pNotExecuted) {
  const CLogRecord trace = WrapperTrace("GetInstancesInformation", this);
  if (!pAll || !pNotExecuted) return E_POINTER;
  *pAll = 0;
  *pNotExecuted = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetInstancesInformation(pAll, pNotExecuted, ServerLink());
}

// The node type of a test-lab folder in the object model's trees.
HRESULT CTestLabFolder::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 24;
  return S_OK;
}

// A null pNode is tolerated because the answer is E_NOTIMPL either way; a given pointer is still
// cleared so the caller does not release garbage.
HRESULT CTestLabFolder::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CTestLabFolder::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CTestLabFolder::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}
