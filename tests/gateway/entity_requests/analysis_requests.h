#pragma once
// The server's side of the analysis area, from a project store holding
// the analysis tables (AnalysisTableSchemas: ANALYSIS_SEGMENTS,
// ANALYSIS_ITEM_FOLDERS, ANALYSIS_ITEMS, PUBLIC_ENTITY_KEYS,
// DASHBOARD_PAGES, DASHBOARD_PAGE_ITEMS), served through the simple-key
// requests (AnalysisSimpleKeyTables: a new item's AI_OWNER is the session
// user's name, as the server sets it), and:
//
//   "GetChildrenAnalysisItemsTypes" of TABLE_NAME ANALYSIS_ITEM_FOLDERS and
//     AIF_PARENT_ID: AI_TYPE, the types of the items in that folder and the
//     folders below it, each once, in item order; an empty answer when
//     there are none.
//   "CheckAnalysisItemIncludedInDashboardPage" of TABLE_NAME (ANALYSIS_ITEMS
//     with AI_SEGMENT_ID, or ANALYSIS_ITEM_FOLDERS with AIF_SEGMENT_ID) and
//     IDS: a record (ID) per listed item that a page item of a page of that
//     segment shows, or per listed folder with such an item below it.
//   "HasChildrenPages" of DASHBOARD_FOLDERS and DF_PARENT_ID: DASHBOARD_PAGES
//     "Y" when a page is in that folder or a folder below it, else "N".
//   "CheckPrivateAnalysisItemPublicDashboardPageRule" of TABLE_NAME
//     (DASHBOARD_PAGES or DASHBOARD_FOLDERS) and IDS: the listed public pages
//     that show a private analysis item, or the listed folders with such a
//     page below them.
//   "PostHealthReport": a new page "Health report"; its ID.
//   "ConvertDashboardPages": RESPONSE, the number of IDS (negated when
//     IS_FOLDER is "Y").
//   "UploadAnalysisItemFile" keeps the file under a name of its own
//     (AIFL_FILE_NAME); "DownloadAnalysisItemFile" hands the file of
//     AIFL_FILE_NAME back.
//
// The handlers run on the gateway's threads under one lock.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

std::vector<TableSchema> AnalysisTableSchemas();
std::vector<SimpleKeyTable> AnalysisSimpleKeyTables();

class AnalysisRequests {
 public:
  // The store outlives this object; the gateway stops before it goes.
  AnalysisRequests(Gateway& gateway, ProjectStore& store);
  // A file the server holds under the name, as an upload leaves it.
  void KeepFile(const std::u16string& name, std::string bytes);

 private:
  Reply ItemTypes(const GatewayRequest& request);
  Reply IncludedInPages(const GatewayRequest& request);
  // The folder and every folder below it.
  std::vector<long long> FolderTree(long long folder);
  Reply HasChildPages(const GatewayRequest& request);
  Reply PrivateItemsOnPublicPages(const GatewayRequest& request);
  Reply HealthReport(const GatewayRequest& request);
  Reply ConvertPages(const GatewayRequest& request);
  Reply UploadFile(const GatewayRequest& request);
  Reply DownloadFile(const GatewayRequest& request);
  // The pages in the dashboard folder and the folders below it.
  std::vector<long long> PagesBelow(long long folder);

  ProjectStore& store_;
  std::mutex lock_;
  std::map<std::u16string, std::string> files_;
};

}  // namespace qv::gateway
