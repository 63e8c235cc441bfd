/*
 * Adds the test-folder members to the shared folder factory: the root, the removal that keeps the
 * tests, the import and the used-by question. The first two only prepare arguments for inherited
 * bodies, the import sends its own record, and the last is left to assets_.
 */
#include "client/entities/test_plan/test_folders/test_folder_factory.h"

HRESULT CTestFolderFactory::get_Root(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Root", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  VARIANT root;
  VariantInit(&root);
  root.vt = VT_I4;
  root.lVal = kTestFolderRootId;
  // The root is fetched like an item with key 2; a VT_I4 variant owns nothing, so it needs no
  // clearing.
  return ItemBody(root, pVal);
}

// The false is stored under the lock and read back by BeforeRemoveItems, which then sends TESTS as
// "N".
HRESULT CTestFolderFactory::RemoveItemAndMoveTestsToUnattached(VARIANT ItemKey) { return RemoveWith(ItemKey, false); }

HRESULT CTestFolderFactory::ImportTestAndTestSet(VARIANT_BOOL ImportTestSet, BSTR FilePath, LONG TestFolderID,
                                                 LONG TestSetFolderID, BSTR TestFramework, BSTR TestTool,
                                                 BSTR Subversion) {
  const CLogRecord trace = WrapperTrace("ImportTestAndTestSet", this);
  try {
    CFrec request;
    // Anything but VARIANT_FALSE counts as yes, so 1 sends "Y" just as VARIANT_TRUE (-1) does.
    request.Add(u"IMPORT_TESTSET", ImportTestSet != VARIANT_FALSE ? u"Y" : u"N");
    request.Add(u"IMPORT_EXTERNAL_FILE_PATH", CBstr(FilePath));
    request.AddLong(u"IMPORT_TEST_FOLDER_ID", TestFolderID);
    request.AddLong(u"IMPORT_TESTSET_FOLDER_ID", TestSetFolderID);
    request.Add(u"IMPORT_TESTING_FRAMEWORK", CBstr(TestFramework));
    request.Add(u"IMPORT_TESTING_TOOL", CBstr(TestTool));
    request.Add(u"IMPORT_SUBVERSION", CBstr(Subversion));
    CBstr answer;
    const HRESULT hr = CallGeneric(CBstr(u"ImportTestAndTestSet"), request, answer);
    // Other success codes are flattened to S_OK.
    return FAILED(hr) ? hr : S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CTestFolderFactory::get_ContainsUsedBy(VARIANT ItemKey, VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_ContainsUsedBy", this);
  return assets_.get_ContainsUsedBy(Link(), ItemKey, AutomationFace(), pVal);
}

void InstallTestFolderFactory(bool install) {
  InstallFolderFactory<CTestFolderFactory>(u"CTestFolderFactory", install);
}
