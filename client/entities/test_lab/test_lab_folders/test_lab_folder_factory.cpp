/*
 * Reaches the root test-lab folder by looking up its fixed id as an ordinary item, and spares a
 * removed folder's test sets by handing the shared removal a false flag.
 */
#include "client/entities/test_lab/test_lab_folders/test_lab_folder_factory.h"

HRESULT CTestLabFolderFactory::get_Root(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Root", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  VARIANT root;
  VariantInit(&root);
  root.vt = VT_INT;
  root.intVal = kTestLabRootFolderId;
  return ItemBody(root, pVal);
}

HRESULT CTestLabFolderFactory::RemoveItemAndMoveTestSetsToUnattached(VARIANT ItemKey) {
  return RemoveWith(ItemKey, false);
}

void InstallTestLabFolderFactory(bool install) {
  InstallFolderFactory<CTestLabFolderFactory>(u"CTestLabFolderFactory", install);
}
