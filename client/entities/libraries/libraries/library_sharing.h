#pragma once
// The sharing operations of a library, beside its entity: where it lives,
// where an imported one came from and who imported an exportable one; the
// start of an import and of a synchronisation (server tasks the client
// only starts); the id of its running task; and the three verifications
// (may a baseline be captured, a synchronisation or an import run).
//
// Each is one "GetLibraryInfo", "ImportLibraryData", ... request of the
// library's id; the starts and verifications first ask the action
// permission of their task ("import_library", "sync_library",
// "capture_baseline") and send nothing when it is refused (8009, 8011,
// 8012). Everything answered is a new object of the caller's; nothing is
// kept, and no lock is taken.
#include "client/core/link/server_link.h"
#include "client/idl/libraries.h"

class CFrec;
class CQvBaseField;

class CLibrarySharing {
 public:
  // entity: the library (for its id and the errors' source).
  CLibrarySharing(CQvBaseField& entity, CRemApiLinkXPtr link) : entity_(entity), link_(std::move(link)) {}

  HRESULT LibraryInfo(IDispatch** info);
  HRESULT CreatedFromInfo(IDispatch** info);
  HRESULT UsedByInfo(IList** infos);
  HRESULT BeginImport(LONG* result);
  HRESULT BeginSync(ILibraryInfo* srcLibrary, LONG srcBaselineId, LONG comparisonId, IList* fieldsToSync,
                    LONG* result);
  HRESULT GetLibraryTaskId(LONG* taskId);
  HRESULT CreateBaselineVerification(ILibraryOperationResult** result);
  HRESULT SyncLibrariesVerification(ILibraryInfo* srcLibrary, LONG srcBaselineId, LONG comparisonId,
                                    ILibraryOperationResult** result);
  HRESULT ImportLibraryVerification(const CBstr& dstDomainName, const CBstr& dstProjectName, LONG srcBaselineId,
                                    ILibraryOperationResult** result);

 private:
  HRESULT LibraryId(LONG& id);
  HRESULT Check(std::u16string_view task, LONG refusedCode);
  // The request sent; the answer read as one record.
  HRESULT Call(const char16_t* operation, const CFrec& request, CFrec& answer);
  HRESULT Verification(const char16_t* operation, const CFrec& request, ILibraryOperationResult** result);

  CQvBaseField& entity_;
  const CRemApiLinkXPtr link_;
};
