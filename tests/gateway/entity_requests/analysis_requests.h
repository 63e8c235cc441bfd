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
//
// The handlers run on the gateway's threads under one lock.
#include <mutex>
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

 private:
  Reply ItemTypes(const GatewayRequest& request);
  Reply IncludedInPages(const GatewayRequest& request);
  // The folder and every folder below it.
  std::vector<long long> FolderTree(long long folder);

  ProjectStore& store_;
  std::mutex lock_;
};

}  // namespace qv::gateway
