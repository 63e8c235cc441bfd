// The test's members that reach beyond one column: its paths, coverage,
// run information, parameters, baselines, repository folders and data
// relation.
#include "client/entities/test_plan/tests/data_relation.h"
#include "client/entities/test_plan/tests/test_parts.h"
#include "client/entities/test_plan/tests/test_wrapper.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"

namespace {

// Finishes a text getter: a failed hr passes through and leaves out as the caller set it, which is
// null in the getters here. On success the caller owns the new BSTR and must free it. text is a
// reference, so the call written as the first argument has filled it before this body reads it.
HRESULT HandOutText(HRESULT hr, const CBstr& text, BSTR* out) {
  if (SUCCEEDED(hr)) *out = text.AllocSysString();
  return hr;
}

}  // namespace

HRESULT CTest::put_TemplateTest(VARIANT_BOOL newVal) {
  const CLogRecord trace = WrapperTrace("put_TemplateTest", this);
  if (!InnerEntity()) return kNotAttached;
  // Any nonzero value counts as true, so a client passing 1 gets the same result as one passing
  // VARIANT_TRUE, which is -1.
  return InnerEntity()->PutTemplateTest(newVal != VARIANT_FALSE);
}

HRESULT CTest::get_FullPath(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_FullPath", this);
  // The getters here share this order: reject a null out pointer, clear the result, then check for
  // an entity. Clearing first means a kNotAttached return still leaves a null the client can test
  // or free.
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  return HandOutText(InnerEntity()->GetFullPath(path), path, pVal);
}

HRESULT CTest::get_FullPathEx(VARIANT_BOOL Original, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_FullPathEx", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  // Original is reduced to a bool for the entity, where any nonzero value means true.
  return HandOutText(InnerEntity()->GetFullPathEx(Original != VARIANT_FALSE, path), path, pVal);
}

HRESULT CTest::RemoveCoverage(VARIANT Req) {
  const CLogRecord trace = WrapperTrace("RemoveCoverage", this);
  if (!InnerEntity()) return kNotAttached;
  // The local shared_ptr keeps the coverage part alive until the call below has returned.
  const std::shared_ptr<ITestCoveragePart> coverage = TestCoveragePart();
  if (!coverage) return REGDB_E_CLASSNOTREG;
  // The part gets the entity and server link as arguments, while Req goes through unread, so its
  // accepted forms are decided by the part.
  return coverage->RemoveCoverage(*InnerEntity(), Req, ServerLink());
}

HRESULT CTest::GetCoverList(IList** pList) {
  const CLogRecord trace = WrapperTrace("GetCoverList", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetCoverList(pList);
}

HRESULT CTest::get_HasCoverage(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasCoverage", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  bool covered = false;
  const HRESULT hr = InnerEntity()->HasCoverage(covered);
  // The bool is translated by hand because VARIANT_TRUE is -1, whereas a plain conversion of true
  // would give 1. On failure the VARIANT_FALSE set above stands.
  if (SUCCEEDED(hr)) *pVal = covered ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CTest::get_LastRun(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_LastRun", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetLastRun(pVal);
}

HRESULT CTest::get_ExecDate(DATE* pVal) {
  const CLogRecord trace = WrapperTrace("get_ExecDate", this);
  if (!pVal) return E_POINTER;
  *pVal = 0.0;
  if (!InnerEntity()) return kNotAttached;
  // The entity writes straight into the client's variable; the zero set above only covers the
  // return without an entity.
  return InnerEntity()->GetExecDate(pVal);
}

HRESULT CTest::get_Params(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Params", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParams(pVal);
}

HRESULT CTest::get_HasParam(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasParam", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  // Holds the entity's lock from before the field is read until the method returns, early or not.
  // It is taken after the attachment check because the lock belongs to the entity.
  const qv::sys::CriticalSectionLock guard(InnerEntity()->EntityLock());
  bool has = false;
  const HRESULT hr = InnerEntity()->GetFieldBool(CBstr(u"HAS_TEST_PARAMS"), &has);
  if (SUCCEEDED(hr)) *pVal = has ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CTest::get_CheckoutPathIfExist(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_CheckoutPathIfExist", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  bool found = false;
  const HRESULT hr = InnerEntity()->GetCheckoutPathIfExist(path, found);
  // A path that is not found is no error: the client gets the success code with a null string, so
  // it must test the string as well as the result.
  if (SUCCEEDED(hr) && found) *pVal = path.AllocSysString();
  return hr;
}

HRESULT CTest::get_Baselines(IList** pList) {
  const CLogRecord trace = WrapperTrace("get_Baselines", this);
  if (!pList) return E_POINTER;
  *pList = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetBaselines(pList);
}

HRESULT CTest::HasDependencies(VARIANT_BOOL NeedRefresh, DEPENDENCIES_TYPE* pVal) {
  const CLogRecord trace = WrapperTrace("HasDependencies", this);
  if (!pVal) return E_POINTER;
  *pVal = DEPENDENCIES_TYPE_NONE;
  if (!InnerEntity()) return kNotAttached;
  const std::shared_ptr<IEntityAssetService> service = EntityAssetService();
  if (!service) return REGDB_E_CLASSNOTREG;
  // The service fills a LONG, not the enum, so the value goes through a local and is cast only on
  // success; otherwise DEPENDENCIES_TYPE_NONE remains.
  LONG value = DEPENDENCIES_TYPE_NONE;
  const HRESULT hr = service->Dependencies(*InnerEntity(), NeedRefresh == VARIANT_TRUE, value);
  if (SUCCEEDED(hr)) *pVal = static_cast<DEPENDENCIES_TYPE>(value);
  return hr;
}

HRESULT CTest::get_ServerRepositoryPath(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_ServerRepositoryPath", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  return HandOutText(InnerEntity()->GetServerRepositoryPath(path), path, pVal);
}

HRESULT CTest::get_ClientRepositoryPath(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_ClientRepositoryPath", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr path;
  // The client path comes from the entity's GetClientStoragePath, unlike the server path, whose
  // getter has the matching name.
  return HandOutText(InnerEntity()->GetClientStoragePath(path), path, pVal);
}

HRESULT CTest::CreateDataRelation(LONG ResourceId, VARIANT DataMapping, IDispatch** pRel) {
  const CLogRecord trace = WrapperTrace("CreateDataRelation", this);
  if (!pRel) return E_POINTER;
  *pRel = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CComPtr<IDispatch> factory;
  // Goes through this object's own asset relation factory, so a failure there is returned
  // unchanged and no relation is attempted. The CComPtr releases the factory on every way out.
  const HRESULT hr = get_AssetRelationFactory(&factory);
  if (FAILED(hr)) return hr;
  // Guards against a factory call that succeeds but hands out nothing, since the helper below
  // works on the raw pointer.
  if (!factory) return E_POINTER;
  return CreateDataRelationIn(factory.get(), ResourceId, DataMapping, pRel);
}

HRESULT CTest::GetActiveDataRelation(IDispatch** pRel) {
  const CLogRecord trace = WrapperTrace("GetActiveDataRelation", this);
  if (!pRel) return E_POINTER;
  *pRel = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CComPtr<IDispatch> factory;
  const HRESULT hr = get_AssetRelationFactory(&factory);
  if (FAILED(hr)) return hr;
  if (!factory) return E_POINTER;
  // Searches the same factory that CreateDataRelation creates in; the result of the search,
  // including how a missing relation is reported, is the helper's.
  return FindDataRelation(factory.get(), pRel);
}
