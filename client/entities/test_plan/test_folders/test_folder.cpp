/*
 * Answers a test folder's automation calls: the factory getters hand the wrapper's server link to
 * the inner entity, which makes the factory, while the node members for adding, finding and
 * attributes clear the output and answer E_NOTIMPL.
 */
#include "client/entities/test_plan/test_folders/test_folder.h"

HRESULT CTestFolder::get_TestFolderFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_TestFolderFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // A wrapper with no entity behind it fails here, with the output already null.
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_TestFolderFactory(pVal, ServerLink());
}

HRESULT CTestFolder::get_TestFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_TestFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->get_TestFactory(pVal, ServerLink());
}

// The node type of a test-plan folder in the object model's trees.
HRESULT CTestFolder::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 23;
  return S_OK;
}

HRESULT CTestFolder::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CTestFolder::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CTestFolder::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}
