/*
 * Runs the sharing operations of one library as named server calls. Each operation reads the
 * library's id, fills a request record and sends it through Call, which leaves the answer parsed
 * for reading. Import, synchronisation and baseline capture, with their verifications, first pass
 * Check; the plain queries do not. Answers become library infos, a list of them, a number or an
 * operation result. The begin calls return the server's status value, separate from the HRESULT
 * that tells whether the call itself worked.
 */
#include "client/entities/libraries/libraries/library_sharing.h"

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/comparisons/action_check.h"
#include "client/entities/libraries/comparisons/comparison_settings.h"
#include "client/entities/libraries/library_info/answer_record.h"
#include "client/entities/libraries/library_info/library_info.h"
#include "client/entities/libraries/library_info/library_info_list.h"
#include "client/entities/libraries/library_info/library_operation_result.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/key_entities/child_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

// These codes go to Check as the refusal code of an action. An operation and its verification
// share one, so a refused import reads the same from BeginImport and ImportLibraryVerification.
constexpr LONG kImportNotPermitted = 8009;
constexpr LONG kSyncNotPermitted = 8011;
constexpr LONG kCaptureNotPermitted = 8012;

// Where a source library lives, as the synchronisation requests name it.
HRESULT SourceOf(ILibraryInfo* library, LONG& id, CBstr& domain, CBstr& project) {
  // The outputs are filled in the order id, domain, project, and a failure leaves the later ones
  // untouched, so callers must not use them unless the call succeeds.
  if (!library) return E_POINTER;
  HRESULT hr = library->get_LibraryID(&id);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = library->get_Domain(domain.BstrOut()))) return hr;
  // BstrOut lends the string's raw slot to the getter, and the commit follows only once the getter
  // has succeeded.
  domain.CommitBstrOut();
  if (FAILED(hr = library->get_Project(project.BstrOut()))) return hr;
  project.CommitBstrOut();
  return S_OK;
}

HRESULT AsDispatch(CComPtr<ILibraryInfo>& info, IDispatch** out) {
  return info->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(out));
}

// The columns a part of the "GetLibraryInfo" answer names a library by:
// the library itself and the one it was imported from are told in the
// same shape under different names.
struct SharedInfoColumns {
  // The fields are filled by position in the callers' braces, so their order here must match those
  // lists; a swap would still compile, as all six are of one type.
  const char16_t* domain;
  const char16_t* project;
  const char16_t* library;
  const char16_t* libraryId;
  const char16_t* baseline;
  const char16_t* baselineId;
};

// A new library info of the nested record `part` of the answer.
HRESULT LibraryInfoOfPart(const CFrec& answer, const char16_t* part, const SharedInfoColumns& columns,
                          IDispatch** info) {
  // A part arrives as record text inside a field of the answer, so it is loaded into a record of
  // its own and read before its columns can be asked for.
  CFrec nested(answer.Get(part));
  nested.ReadRecord();
  CComPtr<ILibraryInfo> made;
  const HRESULT hr =
      CLibraryInfo::Create(nested.Get(columns.domain), nested.Get(columns.project), nested.Get(columns.library),
                           nested.GetLong(columns.libraryId), nested.Get(columns.baseline),
                           nested.GetLong(columns.baselineId), &made);
  if (FAILED(hr)) return hr;
  return AsDispatch(made, info);
}

}  // namespace

// The id is zeroed first, so a failed read does not leave an earlier value in it.
HRESULT CLibrarySharing::LibraryId(LONG& id) {
  id = 0;
  return EntityIdAsLong(entity_, &id);
}

HRESULT CLibrarySharing::Check(std::u16string_view task, LONG refusedCode) {
  return CheckLibraryAction(link_, task, refusedCode, entity_.TypeInfo().typeGuid, ILibrary::kIid);
}

// Only a ComError is turned into a result here, reported against the entity's type and ILibrary.
// Other exceptions travel on to the caller. On failure the answer is not read, so it must not be
// used.
HRESULT CLibrarySharing::Call(const char16_t* operation, const CFrec& request, CFrec& answer) {
  try {
    answer.SetText(NamedServerCall(link_, operation, request.WriteText()));
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, entity_.TypeInfo().typeGuid, ILibrary::kIid);
  }
  // Moves to the first record of the answer; callers can then fetch fields directly. The outcome
  // of this read is not reported.
  answer.ReadRecord();
  return S_OK;
}

HRESULT CLibrarySharing::LibraryInfo(IDispatch** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  LONG id = 0;
  HRESULT hr = LibraryId(id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"LIB_ID", id);
  // The id is sent a second time under the name of the part wanted back, which is the part read
  // from the answer below.
  request.AddLong(u"THIS_LIB_INFO", id);
  CFrec answer;
  if (FAILED(hr = Call(u"GetLibraryInfo", request, answer))) return hr;
  return LibraryInfoOfPart(answer, u"THIS_LIB_INFO",
                           {u"DOMAIN_NAME", u"PROJECT_NAME", u"LIB_NAME", u"LIBRARY_ID", u"BL_NAME", u"BASELINE_ID"},
                           info);
}

// Uses the same server operation as LibraryInfo but sends LIB_ID alone, and reads the
// IMPORTED_LIB_INFO part with its LIB_CFR_ columns.
HRESULT CLibrarySharing::CreatedFromInfo(IDispatch** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  LONG id = 0;
  HRESULT hr = LibraryId(id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"LIB_ID", id);
  CFrec answer;
  if (FAILED(hr = Call(u"GetLibraryInfo", request, answer))) return hr;
  return LibraryInfoOfPart(answer, u"IMPORTED_LIB_INFO",
                           {u"LIB_CFR_DOMAIN_NAME", u"LIB_CFR_PROJECT_NAME", u"LIB_CFR_LIBRARY_ORIGNAME",
                            u"LIB_CFR_LIBRARY_ID", u"LIB_CFR_BASELINE_ORIGNAME", u"LIB_CFR_BASELINE_ID"},
                           info);
}

HRESULT CLibrarySharing::UsedByInfo(IList** infos) {
  if (!infos) return E_POINTER;
  *infos = nullptr;
  LONG id = 0;
  HRESULT hr = LibraryId(id);
  if (FAILED(hr)) return hr;
  CComPtr<IList> list;
  // The list is made before the server is asked and stays local until it is complete, so a failure
  // at the third record, say, hands out nothing instead of two entries.
  if (FAILED(hr = LibraryInfoList::Create(&list))) return hr;
  CFrec request;
  request.AddLong(u"LIB_ID", id);
  CFrec answer;
  if (FAILED(hr = Call(u"GetLibraryInfo", request, answer))) return hr;
  CFrec nested(answer.Get(u"EXPORTABLE_LIB_INFO"));
  nested.ReadRecord();
  // The records lie two levels down: the answer holds EXPORTABLE_LIB_INFO, whose USED_BY_RECORDS
  // field holds a run of records.
  CFrec records(nested.Get(u"USED_BY_RECORDS"));
  // Each read that returns 1 yields one library info. If the first read returns something else the
  // loop does not run, and the caller gets an empty list with S_OK.
  while (records.ReadRecord() == 1) {
    CComPtr<ILibraryInfo> made;
    if (FAILED(hr = CLibraryInfo::CreateFromUsedBy(AnswerRecordArgument(records), &made))) return hr;
    if (FAILED(hr = LibraryInfoList::Append(list.get(), made.get()))) return hr;
  }
  *infos = list.Detach();
  return S_OK;
}

HRESULT CLibrarySharing::BeginImport(LONG* result) {
  if (!result) return E_POINTER;
  *result = 0;
  // The permission is checked before the id is read or anything is sent, so a refused import does
  // not reach ImportLibraryData.
  HRESULT hr = Check(u"import_library", kImportNotPermitted);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = LibraryId(id))) return hr;
  CFrec request;
  request.AddLong(u"LIB_ID", id);
  CFrec answer;
  if (FAILED(hr = Call(u"ImportLibraryData", request, answer))) return hr;
  // Whatever the server answers (already running, wrong type) is the
  // caller's to read: the call itself succeeded.
  *result = answer.GetLong(u"LIBRARY_ASYNCH_RETVAL");
  return S_OK;
}

// This library is the destination and srcLibrary the source. The source's details and the
// comparison settings are gathered before the request is built, so a failure in either means that
// SyncLibraries is not sent.
HRESULT CLibrarySharing::BeginSync(ILibraryInfo* srcLibrary, LONG srcBaselineId, LONG comparisonId,
                                   IList* fieldsToSync, LONG* result) {
  if (!result) return E_POINTER;
  *result = 0;
  if (!srcLibrary) return E_POINTER;
  HRESULT hr = Check(u"sync_library", kSyncNotPermitted);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = LibraryId(id))) return hr;
  LONG sourceId = 0;
  CBstr domain, project;
  if (FAILED(hr = SourceOf(srcLibrary, sourceId, domain, project))) return hr;
  CBstr settings;
  if (FAILED(hr = BuildComparisonSettingsText(fieldsToSync, settings))) return hr;
  CFrec request;
  request.AddLong(u"DEST_LIBRARY_ID", id);
  request.AddLong(u"SOURCE_LIBRARY_ID", sourceId);
  // The source baseline is called BASELINE_ID in this request but SOURCE_BASELINE_ID in
  // SyncLibrariesVerification; the two names are not interchangeable.
  request.AddLong(u"BASELINE_ID", srcBaselineId);
  request.AddLong(u"CNO_COMPARISON_ID", comparisonId);
  request.Add(u"SOURCE_DOMAIN_NAME", domain);
  request.Add(u"SOURCE_PROJECT_NAME", project);
  request.Add(u"COMPARISON_SETTINGS_LIST", settings);
  CFrec answer;
  if (FAILED(hr = Call(u"SyncLibraries", request, answer))) return hr;
  *result = answer.GetLong(u"LIBRARY_ASYNCH_RETVAL");
  return S_OK;
}

// A plain query without a permission check. The slot stays 0 if the id cannot be read or the call
// fails.
HRESULT CLibrarySharing::GetLibraryTaskId(LONG* taskId) {
  if (!taskId) return E_POINTER;
  *taskId = 0;
  LONG id = 0;
  HRESULT hr = LibraryId(id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.AddLong(u"LIB_ID", id);
  CFrec answer;
  if (FAILED(hr = Call(u"GetLibraryTaskId", request, answer))) return hr;
  *taskId = answer.GetLong(u"TASK_ID");
  return S_OK;
}

// The shared end of the three verifications: sends the request and wraps the whole answer record
// in an operation result. Callers have already cleared the result slot where there is one, so an
// error leaves it null.
HRESULT CLibrarySharing::Verification(const char16_t* operation, const CFrec& request,
                                      ILibraryOperationResult** result) {
  CFrec answer;
  HRESULT hr = Call(operation, request, answer);
  if (FAILED(hr)) return hr;
  CComPtr<ILibraryOperationResult> made;
  if (FAILED(hr = CLibraryOperationResult::Create(AnswerRecordArgument(answer), &made))) return hr;
  // Without a slot the answer cannot be handed out; the request has gone
  // all the same.
  if (!result) return E_POINTER;
  *result = made.Detach();
  return S_OK;
}

HRESULT CLibrarySharing::CreateBaselineVerification(ILibraryOperationResult** result) {
  // A null slot is not refused here, as Verification tests it after the call; the permission check
  // and the request still take place.
  if (result) *result = nullptr;
  HRESULT hr = Check(u"capture_baseline", kCaptureNotPermitted);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = LibraryId(id))) return hr;
  CFrec request;
  request.AddLong(u"LIB_ID", id);
  return Verification(u"CreateBaselineVerification", request, result);
}

HRESULT CLibrarySharing::SyncLibrariesVerification(ILibraryInfo* srcLibrary, LONG srcBaselineId, LONG comparisonId,
                                                   ILibraryOperationResult** result) {
  if (result) *result = nullptr;
  // A missing source is refused before the permission check, so the caller gets E_POINTER whatever
  // its rights are.
  if (!srcLibrary) return E_POINTER;
  HRESULT hr = Check(u"sync_library", kSyncNotPermitted);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = LibraryId(id))) return hr;
  LONG sourceId = 0;
  CBstr domain, project;
  if (FAILED(hr = SourceOf(srcLibrary, sourceId, domain, project))) return hr;
  // Unlike BeginSync, the verification takes no list of fields and sends no
  // COMPARISON_SETTINGS_LIST.
  CFrec request;
  request.AddLong(u"DEST_LIBRARY_ID", id);
  request.AddLong(u"SOURCE_LIBRARY_ID", sourceId);
  request.AddLong(u"SOURCE_BASELINE_ID", srcBaselineId);
  request.AddLong(u"CNO_COMPARISON_ID", comparisonId);
  request.Add(u"SOURCE_DOMAIN_NAME", domain);
  request.Add(u"SOURCE_PROJECT_NAME", project);
  return Verification(u"SyncLibrariesVerification", request, result);
}

HRESULT CLibrarySharing::ImportLibraryVerification(const CBstr& dstDomainName, const CBstr& dstProjectName,
                                                   LONG srcBaselineId, ILibraryOperationResult** result) {
  if (result) *result = nullptr;
  HRESULT hr = Check(u"import_library", kImportNotPermitted);
  if (FAILED(hr)) return hr;
  LONG id = 0;
  if (FAILED(hr = LibraryId(id))) return hr;
  CFrec request;
  // The roles are the reverse of synchronisation: here this library is the source, and the
  // destination is named only by domain and project, with no library id.
  request.AddLong(u"SOURCE_LIBRARY_ID", id);
  request.AddLong(u"SOURCE_BASELINE_ID", srcBaselineId);
  request.Add(u"DEST_DOMAIN_NAME", dstDomainName);
  request.Add(u"DEST_PROJECT_NAME", dstProjectName);
  return Verification(u"ImportLibraryVerification", request, result);
}
