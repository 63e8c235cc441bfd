// CLibrary's sharing members: each traces under its name and runs the
// operation of library_sharing.h on the attached library.
#include "client/core/errors/global_errors.h"
#include "client/entities/libraries/libraries/library.h"
#include "client/entities/libraries/libraries/library_sharing.h"

// Builds the CLibrarySharing on the stack for this one call and runs body before returning, which
// is why the callers' lambdas may capture their parameters by reference. With no inner entity body
// never runs, so each caller resets its out value before coming here.
template <class Body>
HRESULT CLibrary::Sharing(Body body) {
  if (!InnerEntity()) return kNotAttached;
  try {
    CLibrarySharing sharing(*InnerEntity(), ServerLink());
    return body(sharing);
  } catch (...) {
    // Whatever body or the construction throws ends here as error 5000, so no C++ exception
    // crosses the automation boundary.
    return Global::MakeQvError(5000, u"Unknown error", kLibraryClsid, ILibrary::kIid);
  }
}

HRESULT CLibrary::BeginSync(ILibraryInfo* srcLibrary, LONG srcBaselineId, LONG comparisonId, IList* fieldsToSync,
                            LONG* pResult) {
  const CLogRecord trace = WrapperTrace("BeginSync", this);
  // A null pResult is not refused at this level but passed on; a given one is zeroed first, so a
  // detached library or a throw leaves 0 and no stale number.
  if (pResult) *pResult = 0;
  return Sharing([&](CLibrarySharing& sharing) {
    return sharing.BeginSync(srcLibrary, srcBaselineId, comparisonId, fieldsToSync, pResult);
  });
}

HRESULT CLibrary::get_LibraryInfo(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_LibraryInfo", this);
  // Checked ahead of the attachment, so a null slot answers E_POINTER even on a detached library.
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Sharing([&](CLibrarySharing& sharing) { return sharing.LibraryInfo(pVal); });
}

HRESULT CLibrary::CreateBaselineVerification(ILibraryOperationResult** pResult) {
  const CLogRecord trace = WrapperTrace("CreateBaselineVerification", this);
  if (pResult) *pResult = nullptr;
  return Sharing([&](CLibrarySharing& sharing) { return sharing.CreateBaselineVerification(pResult); });
}

HRESULT CLibrary::SyncLibrariesVerification(ILibraryInfo* srcLibrary, LONG srcBaselineId, LONG comparisonId,
                                            ILibraryOperationResult** pResult) {
  const CLogRecord trace = WrapperTrace("SyncLibrariesVerification", this);
  if (pResult) *pResult = nullptr;
  return Sharing([&](CLibrarySharing& sharing) {
    // srcLibrary is passed on as it came, without a null check here.
    return sharing.SyncLibrariesVerification(srcLibrary, srcBaselineId, comparisonId, pResult);
  });
}

HRESULT CLibrary::GetLibraryTaskId(LONG* pTaskId) {
  const CLogRecord trace = WrapperTrace("GetLibraryTaskId", this);
  if (!pTaskId) return E_POINTER;
  *pTaskId = 0;
  return Sharing([&](CLibrarySharing& sharing) { return sharing.GetLibraryTaskId(pTaskId); });
}

HRESULT CLibrary::get_UsedByInfo(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_UsedByInfo", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Sharing([&](CLibrarySharing& sharing) { return sharing.UsedByInfo(pVal); });
}

HRESULT CLibrary::ImportLibraryVerification(BSTR dstDomainName, BSTR dstProjectName, LONG srcBaselineId,
                                            ILibraryOperationResult** pResult) {
  const CLogRecord trace = WrapperTrace("ImportLibraryVerification", this);
  if (pResult) *pResult = nullptr;
  return Sharing([&](CLibrarySharing& sharing) {
    // The BSTRs are turned into CBstr inside the lambda, so an exception from the conversion also
    // falls under the catch in Sharing.
    return sharing.ImportLibraryVerification(CBstr(dstDomainName), CBstr(dstProjectName), srcBaselineId, pResult);
  });
}

HRESULT CLibrary::get_CreatedFromInfo(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_CreatedFromInfo", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Sharing([&](CLibrarySharing& sharing) { return sharing.CreatedFromInfo(pVal); });
}

HRESULT CLibrary::BeginImport(LONG* pResult) {
  const CLogRecord trace = WrapperTrace("BeginImport", this);
  // Here 0 is also what the caller reads when the import could not be started because the library
  // is detached.
  if (pResult) *pResult = 0;
  return Sharing([&](CLibrarySharing& sharing) { return sharing.BeginImport(pResult); });
}
