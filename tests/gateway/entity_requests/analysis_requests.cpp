#include "tests/gateway/entity_requests/analysis_requests.h"

#include <algorithm>
#include <set>
#include <string>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/entity_requests/row_answers.h"

namespace qv::gateway {
namespace {

// A column's number; -1 for a root's parent, an empty column or any text
// that is no id.
long long LooseId(const std::u16string& text) {
  if (text.empty() || text.size() > 18) return -1;
  long long id = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    id = id * 10 + (c - u'0');
  }
  return id;
}

}  // namespace

std::vector<TableSchema> AnalysisTableSchemas() {
  const ColumnType text = ColumnType::kText;
  const ColumnType number = ColumnType::kNumber;
  return {
      {u"ANALYSIS_SEGMENTS", u"AS_ID", {{u"AS_NAME", text}, {u"AS_EXTENSION", text}, {u"AS_IS_PUBLIC", text}}, u"",
       u""},
      {u"ANALYSIS_ITEM_FOLDERS",
       u"AIF_ID",
       {{u"AIF_NAME", text},
        {u"AIF_PARENT_ID", number},
        {u"AIF_PUBLIC", text},
        {u"AIF_DESCRIPTION", text},
        {u"AIF_SEGMENT_ID", number},
        {u"AIF_VER_STAMP", number}},
       u"AIF_PARENT_ID",
       u"AIF_VER_STAMP"},
      {u"ANALYSIS_ITEMS",
       u"AI_ID",
       {{u"AI_NAME", text},
        {u"AI_PARENT_ID", number},
        {u"AI_PUBLIC", text},
        {u"AI_SEGMENT_ID", number},
        {u"AI_MODULE", text},
        {u"AI_TYPE", text},
        {u"AI_SUB_TYPE", text},
        {u"AI_FILTER_DATA", text},
        {u"AI_LAYOUT_DATA", text},
        {u"AI_DESCRIPTION", text},
        {u"AI_VTS", text},
        {u"AI_MODIFIED_BY", text},
        {u"AI_OWNER", text},
        {u"AI_VER_STAMP", number}},
       u"AI_PARENT_ID",
       u"AI_VER_STAMP"},
      {u"PUBLIC_ENTITY_KEYS",
       u"PEK_ID",
       {{u"PEK_OWNER_ID", number},
        {u"PEK_OWNER_TYPE", text},
        {u"PEK_USER_NAME", text},
        {u"PEK_KEY", text},
        {u"PEK_RESOURCE_TYPE", text},
        {u"PEK_VER_STAMP", number}},
       u"PEK_OWNER_ID",
       u"PEK_VER_STAMP"},
      {u"DASHBOARD_PAGES",
       u"DP_ID",
       {{u"DP_NAME", text}, {u"DP_SEGMENT_ID", number}, {u"DP_VER_STAMP", number}},
       u"",
       u"DP_VER_STAMP"},
      {u"DASHBOARD_PAGE_ITEMS",
       u"DPI_ID",
       {{u"DPI_PAGE_ID", number}, {u"DPI_ANALYSIS_ITEM_ID", number}, {u"DPI_VER_STAMP", number}},
       u"DPI_PAGE_ID",
       u"DPI_VER_STAMP"},
  };
}

std::vector<SimpleKeyTable> AnalysisSimpleKeyTables() {
  std::vector<SimpleKeyTable> served{
      {u"ANALYSIS_SEGMENTS", u"", u""},
      {u"ANALYSIS_ITEM_FOLDERS", u"AIF_PARENT_ID", u""},
      {u"ANALYSIS_ITEMS", u"AI_PARENT_ID", u""},
      {u"PUBLIC_ENTITY_KEYS", u"PEK_OWNER_ID", u"PEK_OWNER_TYPE"},
      {u"DASHBOARD_PAGES", u"", u""},
      {u"DASHBOARD_PAGE_ITEMS", u"DPI_PAGE_ID", u""},
  };
  served[2].creatorColumn = u"AI_OWNER";
  return served;
}

AnalysisRequests::AnalysisRequests(Gateway& gateway, ProjectStore& store) : store_(store) {
  gateway.Handle(u"GetChildrenAnalysisItemsTypes", [this](const GatewayRequest& r) { return ItemTypes(r); });
  gateway.Handle(u"CheckAnalysisItemIncludedInDashboardPage",
                 [this](const GatewayRequest& r) { return IncludedInPages(r); });
}

std::vector<long long> AnalysisRequests::FolderTree(long long folder) {
  const std::vector<ListRow> folders = AllRows(store_, u"ANALYSIS_ITEM_FOLDERS", u"AIF_PARENT_ID");
  std::vector<long long> tree{folder};
  // Breadth first; a folder already taken is not taken again, so rows that
  // name each other end the walk.
  for (std::size_t at = 0; at < tree.size(); ++at) {
    for (const ListRow& row : folders) {
      if (LooseId(ValueOf(row, u"AIF_PARENT_ID")) != tree[at]) continue;
      if (std::find(tree.begin(), tree.end(), row.id) == tree.end()) tree.push_back(row.id);
    }
  }
  return tree;
}

Reply AnalysisRequests::ItemTypes(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    if (asked.Get(u"TABLE_NAME").Str() != u"ANALYSIS_ITEM_FOLDERS") throw BadRequest("not a folder table");
    const std::vector<long long> tree = FolderTree(IdOf(asked.Get(u"AIF_PARENT_ID")));
    std::vector<std::u16string> types;
    for (const ListRow& row : AllRows(store_, u"ANALYSIS_ITEMS", u"AI_PARENT_ID,AI_TYPE")) {
      const long long folder = LooseId(ValueOf(row, u"AI_PARENT_ID"));
      const std::u16string type = ValueOf(row, u"AI_TYPE");
      if (std::find(tree.begin(), tree.end(), folder) == tree.end() || type.empty()) continue;
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    if (types.empty()) return Answer().Text(u"");
    std::u16string joined;
    for (const std::u16string& type : types) joined += (joined.empty() ? u"" : u",") + type;
    CFrec answer;
    answer.Add(u"AI_TYPE", joined);
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply AnalysisRequests::IncludedInPages(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = asked.Get(u"TABLE_NAME").Str();
    const bool folders = table == u"ANALYSIS_ITEM_FOLDERS";
    if (!folders && table != u"ANALYSIS_ITEMS") throw BadRequest("not an analysis table");
    const long long segment = IdOf(asked.Get(folders ? u"AIF_SEGMENT_ID" : u"AI_SEGMENT_ID"));
    std::set<long long> pages;
    for (const ListRow& row : AllRows(store_, u"DASHBOARD_PAGES", u"DP_SEGMENT_ID")) {
      if (LooseId(ValueOf(row, u"DP_SEGMENT_ID")) == segment) pages.insert(row.id);
    }
    std::set<long long> shown;
    for (const ListRow& row : AllRows(store_, u"DASHBOARD_PAGE_ITEMS", u"DPI_PAGE_ID,DPI_ANALYSIS_ITEM_ID")) {
      if (pages.count(LooseId(ValueOf(row, u"DPI_PAGE_ID")))) {
        shown.insert(LooseId(ValueOf(row, u"DPI_ANALYSIS_ITEM_ID")));
      }
    }
    const std::vector<ListRow> items = AllRows(store_, u"ANALYSIS_ITEMS", u"AI_PARENT_ID");
    std::vector<long long> included;
    for (const std::u16string& id : Split(asked.Get(u"IDS").Str())) {
      const long long askedId = IdOf(CBstr(id));
      bool hit = false;
      if (!folders) {
        hit = shown.count(askedId) != 0;
      } else {
        const std::vector<long long> tree = FolderTree(askedId);
        for (const ListRow& item : items) {
          const long long folder = LooseId(ValueOf(item, u"AI_PARENT_ID"));
          if (shown.count(item.id) && std::find(tree.begin(), tree.end(), folder) != tree.end()) hit = true;
        }
      }
      if (hit && store_.HasRow(table, askedId)) included.push_back(askedId);
    }
    return Answer().Text(RowsAnswer(store_, table, included, u""));
  });
}

}  // namespace qv::gateway
