#pragma once
// The server's side of comparisons and library sharing, from a project
// store's COMPARISONS, COMPARISON_NODES, LIBRARIES and BASELINES rows
// (ComparisonSchema, ComparisonNodeSchema; the libraries' tables as the
// test declares them, with LIB_TYPE and the LIB_CFR_ columns):
//
//   "CompareEntities" of a CMP_ID the store holds (else "not found"):
//     sides of ENTITY_TYPE "LIBRARIES" or "BASELINES" are a tree
//     comparison, answered with the tree answer the test set for the
//     comparison (LEFTTREE, RIGHTTREE); other sides an entity comparison,
//     answered with the RESULTS_LIST the test set. Both record the sides
//     in the comparison's CMP_LEFT_VALUE_ and CMP_RIGHT_VALUE_ columns. A
//     tree comparison of baselines whose comparison has no nodes yet gets
//     a root per side: the baseline's library, unchanged.
//     A tree comparison needs the "compare" action (8014).
//   "CompareEntitiesReportToCSV": COMPARISON_CSV, one entry per line the
//     test set.
//   "GetNextChange" / "GetPrevChange" of CNO_ID: the next (previous) node
//     by id of the same comparison and tree whose CNO_CHANGE_TYPE is not 0;
//     CNO_ID 0 when there is none.
//   "GetLibraryInfo" of LIB_ID: THIS_LIB_INFO when asked (the library, its
//     project and its last baseline), IMPORTED_LIB_INFO from its LIB_CFR_
//     columns, EXPORTABLE_LIB_INFO with the used-by records the test added.
//   "ImportLibraryData" (an imported library: LIB_TYPE 1) and
//     "SyncLibraries" (DEST_LIBRARY_ID imported, BASELINE_ID a baseline of
//     SOURCE_LIBRARY_ID): LIBRARY_ASYNCH_RETVAL 1 and a new task, -1 while
//     the library's task runs, -2 for a library of another type. Need the
//     "import_library" (8009) and "sync_library" (8011) actions.
//   "GetLibraryTaskId": TASK_ID of the library's running task, 0 for none.
//   "CreateBaselineVerification", "SyncLibrariesVerification",
//     "ImportLibraryVerification": IS_VERIFICATION_PASSED "Y", or "N" with
//     VERIFICATION_RESULT saying why (a running task, a library of the
//     wrong type, a baseline of another library); RESULT_FILES empty.
//
// The handlers run on the gateway's threads under one lock.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

TableSchema ComparisonSchema();
TableSchema ComparisonNodeSchema();

class LibrarySharingRequests {
 public:
  // domain, project: the project the store is (its libraries' own).
  LibrarySharingRequests(Gateway& gateway, ProjectStore& store, std::u16string domain, std::u16string project);

  // The answer of a tree comparison of the comparison (LEFTTREE and
  // RIGHTTREE, as record texts).
  void SetTreeAnswer(long long comparison, std::u16string leftTree, std::u16string rightTree);
  // The RESULTS_LIST of an entity comparison (a multi-record text).
  void SetResults(long long comparison, std::u16string results);
  void SetCsvLines(long long comparison, std::vector<std::u16string> lines);
  // A project that imported the library: a used-by record's entries.
  void AddUsedBy(long long library, std::vector<std::pair<std::u16string, std::u16string>> record);
  // Whether the server lets the session user perform the action
  // ("compare", "import_library", "sync_library", "capture_baseline").
  void SetPermitted(const std::u16string& action, bool permitted);
  // The library's task ends.
  void EndTask(long long library);

 private:
  Reply Compare(const GatewayRequest& request);
  Reply Csv(const GatewayRequest& request);
  Reply Change(const GatewayRequest& request, bool next);
  Reply LibraryInfo(const GatewayRequest& request);
  Reply StartTask(const GatewayRequest& request, bool sync);
  Reply TaskId(const GatewayRequest& request);
  Reply Verify(const GatewayRequest& request, const std::u16string& kind);
  // The roots a first tree comparison of baselines leaves. Under the lock.
  void AddRootsOnce(long long comparison, const CFrec& left, const CFrec& right);
  // The refusal of an action the session user may not perform; none
  // otherwise. Under the lock.
  std::optional<Reply> Refused(const std::u16string& action);
  std::u16string Column(const std::u16string& table, long long id, const std::u16string& column);
  // The library's last baseline by id; 0 for none.
  long long LastBaselineOf(long long library);

  ProjectStore& store_;
  const std::u16string domain_;
  const std::u16string project_;
  std::mutex lock_;
  std::map<long long, std::pair<std::u16string, std::u16string>> trees_;
  std::map<long long, std::u16string> results_;
  std::map<long long, std::vector<std::u16string>> csv_;
  std::map<long long, std::vector<std::vector<std::pair<std::u16string, std::u16string>>>> usedBy_;
  std::set<std::u16string> refused_;
  std::map<long long, long long> tasks_;  // library -> running task
  long long nextTask_ = 901;
};

}  // namespace qv::gateway
