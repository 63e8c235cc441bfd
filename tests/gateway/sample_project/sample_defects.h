#pragma once
// The defects of the sample project, kept in a project store of their own
// and served to the defect factory's list and fetch requests
// ("GetBugValue"), as the signed-in sample account sees them; the same
// store keeps the project's test sets (the default one at first) and its
// application-entity folders and the requirement tree's root (with the
// posts "PostBug" and "PostReq"), the library tree (sample_libraries.h), and its tests (sample_tests.h) are kept and
// served beside them; the graphs ("BuildGraph") are counted from it.
#include <functional>
#include <string>
#include <vector>

#include "tests/gateway/entity_requests/analysis_requests.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/library_sharing_requests.h"
#include "tests/gateway/excel_reports/excel_report_server.h"
#include "tests/gateway/reports/report_server.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

struct SampleDefect {
  long long id;
  std::u16string status;    // BG_STATUS
  std::u16string severity;  // BG_SEVERITY
  std::u16string summary;   // BG_SUMMARY
};

class SampleDefects {
 public:
  // The rows the sample project holds, in id order.
  static const std::vector<SampleDefect>& Rows();

  // Installs the handlers on the gateway, which must outlive this object.
  explicit SampleDefects(Gateway& gateway);
  SampleDefects(const SampleDefects&) = delete;
  SampleDefects& operator=(const SampleDefects&) = delete;

  // Reads or changes the store under the handlers' lock (a test reading
  // back what a post stored, or giving a row what its case needs).
  void Update(const std::function<void(ProjectStore&)>& change) { requests_.Update(change); }

  // The server's side, for a test that reads what the store holds now.
  EntityRequests& Requests() { return requests_; }

 private:
  ProjectStore store_;
  EntityRequests requests_;
  // The comparisons and the library-sharing requests, over the same store.
  LibrarySharingRequests sharing_;
  // The analysis area's own requests, over the same store.
  AnalysisRequests analysis_;
  // The Excel reports of its analysis items: the sheet "Defects" of any
  // item answers the open defects (BG_BUG_ID, BG_SUMMARY), canned.
  ExcelReportServer excelReports_;
  // Report generation over the same store: the tasks of reports of its
  // analysis items and dashboard pages, which finish as they are read.
  ReportServer reports_;
};

}  // namespace qv::gateway
