/*
 * Serves the requests about analysis items and dashboards from rows in a ProjectStore, next to the
 * table descriptions those rows follow. Most handlers read the request record, check its table
 * name, load whole tables with AllRows and join them in memory by id. Questions about folders
 * cover the whole tree below them, through FolderTree for item folders and PagesBelow for
 * dashboard folders. Uploaded and downloaded files live in a map in this object and not in the
 * store. Handler bodies run through Serve with the object's lock, and KeepFile takes the same
 * lock.
 */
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
  // Eighteen digits always fit a long long, so the loop needs no overflow check. A minus sign is
  // no digit here, so "-5" gives -1 like any other unreadable text.
  if (text.empty() || text.size() > 18) return -1;
  long long id = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return -1;
    id = id * 10 + (c - u'0');
  }
  return id;
}

}  // namespace

// After its column list each table names two of those columns again: the one that holds its parent
// or owner id, and its version stamp. Segments have neither, and item files have no stamp. These
// names must stay equal to the ones in AnalysisSimpleKeyTables and in the handlers below, which
// read the columns by name.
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
      {u"DASHBOARD_FOLDERS",
       u"DF_ID",
       {{u"DF_NAME", text},
        {u"DF_PARENT_ID", number},
        {u"DF_PUBLIC", text},
        {u"DF_DESCRIPTION", text},
        {u"DF_OWNER", text},
        {u"DF_SEGMENT_ID", number},
        {u"DF_VER_STAMP", number}},
       u"DF_PARENT_ID",
       u"DF_VER_STAMP"},
      {u"DASHBOARD_PAGES",
       u"DP_ID",
       {{u"DP_NAME", text},
        {u"DP_FOLDER_ID", number},
        {u"DP_PUBLIC", text},
        {u"DP_DESCRIPTION", text},
        {u"DP_TITLE", text},
        {u"DP_VTS", text},
        {u"DP_MODIFIED_BY", text},
        {u"DP_OWNER", text},
        {u"DP_SEGMENT_ID", number},
        {u"DP_TYPE", text},
        {u"DP_VER_STAMP", number}},
       u"DP_FOLDER_ID",
       u"DP_VER_STAMP"},
      {u"DASHBOARD_PAGE_ITEMS",
       u"DPI_ID",
       {{u"DPI_PAGE_ID", number},
        {u"DPI_ANALYSIS_ITEM_ID", number},
        {u"DPI_POSITION_ROW", number},
        {u"DPI_POSITION_COLUMN", number},
        {u"DPI_HEIGHT", number},
        {u"DPI_WIDTH", number},
        {u"DPI_VER_STAMP", number}},
       u"DPI_PAGE_ID",
       u"DPI_VER_STAMP"},
      {u"ANALYSIS_ITEM_FILES", u"AIFL_ID", {{u"AIFL_AI_ID", number}, {u"AIFL_FILE_NAME", text}}, u"AIFL_AI_ID", u""},
  };
}

// The parent columns repeat those of AnalysisTableSchemas, in the same table order. Only the
// public keys also name an owner type column beside the owner id.
std::vector<SimpleKeyTable> AnalysisSimpleKeyTables() {
  std::vector<SimpleKeyTable> served{
      {u"ANALYSIS_SEGMENTS", u"", u""},
      {u"ANALYSIS_ITEM_FOLDERS", u"AIF_PARENT_ID", u""},
      {u"ANALYSIS_ITEMS", u"AI_PARENT_ID", u""},
      {u"PUBLIC_ENTITY_KEYS", u"PEK_OWNER_ID", u"PEK_OWNER_TYPE"},
      {u"DASHBOARD_FOLDERS", u"DF_PARENT_ID", u""},
      {u"DASHBOARD_PAGES", u"DP_FOLDER_ID", u""},
      {u"DASHBOARD_PAGE_ITEMS", u"DPI_PAGE_ID", u""},
      {u"ANALYSIS_ITEM_FILES", u"AIFL_AI_ID", u""},
  };
  // These indexes count rows of the list above: 2 is the analysis items, 4 the dashboard folders
  // and 5 the dashboard pages. A table inserted before them shifts all the assignments that
  // follow, so add new ones at the end.
  served[2].creatorColumn = u"AI_OWNER";
  served[4].creatorColumn = u"DF_OWNER";
  served[5].creatorColumn = u"DP_OWNER";
  // Page items and files name their one owner table with their lists.
  served[6].ownerTable = u"DASHBOARD_PAGES";
  served[7].ownerTable = u"ANALYSIS_ITEMS";
  return served;
}

// Each handler captures this object's address, so the object has to stay in place and alive for as
// long as the gateway may call it.
AnalysisRequests::AnalysisRequests(Gateway& gateway, ProjectStore& store) : store_(store) {
  gateway.Handle(u"GetChildrenAnalysisItemsTypes", [this](const GatewayRequest& r) { return ItemTypes(r); });
  gateway.Handle(u"CheckAnalysisItemIncludedInDashboardPage",
                 [this](const GatewayRequest& r) { return IncludedInPages(r); });
  gateway.Handle(u"HasChildrenPages", [this](const GatewayRequest& r) { return HasChildPages(r); });
  gateway.Handle(u"CheckPrivateAnalysisItemPublicDashboardPageRule",
                 [this](const GatewayRequest& r) { return PrivateItemsOnPublicPages(r); });
  gateway.Handle(u"PostHealthReport", [this](const GatewayRequest& r) { return HealthReport(r); });
  gateway.Handle(u"ConvertDashboardPages", [this](const GatewayRequest& r) { return ConvertPages(r); });
  gateway.Handle(u"UploadAnalysisItemFile", [this](const GatewayRequest& r) { return UploadFile(r); });
  gateway.Handle(u"DownloadAnalysisItemFile", [this](const GatewayRequest& r) { return DownloadFile(r); });
}

// Collects the ids of the pages in a folder and in all folders below it. The given folder heads
// the list without a check that it exists, so its own pages count too.
std::vector<long long> AnalysisRequests::PagesBelow(long long folder) {
  std::vector<long long> tree{folder};
  const std::vector<ListRow> folders = AllRows(store_, u"DASHBOARD_FOLDERS", u"DF_PARENT_ID");
  // The list grows while it is walked, so it is read by index; push_back may move the elements and
  // would invalidate iterators. With 2 under 1 and 3 under 2, asking for 1 grows it to 1, 2, 3.
  // Skipping ids already present ends the walk on folders that form a ring.
  for (std::size_t at = 0; at < tree.size(); ++at) {
    for (const ListRow& row : folders) {
      // A root's empty parent reads as -1 and so matches no folder with an ordinary id.
      if (LooseId(ValueOf(row, u"DF_PARENT_ID")) != tree[at]) continue;
      if (std::find(tree.begin(), tree.end(), row.id) == tree.end()) tree.push_back(row.id);
    }
  }
  std::vector<long long> pages;
  for (const ListRow& row : AllRows(store_, u"DASHBOARD_PAGES", u"DP_FOLDER_ID")) {
    if (std::find(tree.begin(), tree.end(), LooseId(ValueOf(row, u"DP_FOLDER_ID"))) != tree.end()) {
      pages.push_back(row.id);
    }
  }
  return pages;
}

// The folder asked about arrives in DF_PARENT_ID, as the parent of the pages sought. A page
// several levels down is enough for "Y".
Reply AnalysisRequests::HasChildPages(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    if (asked.Get(u"TABLE_NAME").Str() != u"DASHBOARD_FOLDERS") throw BadRequest("not the folder table");
    CFrec answer;
    answer.Add(u"DASHBOARD_PAGES", PagesBelow(IdOf(asked.Get(u"DF_PARENT_ID"))).empty() ? u"N" : u"Y");
    return Answer().Text(answer.WriteText().Str());
  });
}

// Works in two passes: first it finds every public page that shows a private item, then it keeps
// the asked ids that are such a page or, for folders, have one somewhere below. If public page 7
// shows private item 3 and lies under folder 2, asking for page 7 lists 7 and asking for folder 2
// lists 2.
Reply AnalysisRequests::PrivateItemsOnPublicPages(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = asked.Get(u"TABLE_NAME").Str();
    const bool folders = table == u"DASHBOARD_FOLDERS";
    if (!folders && table != u"DASHBOARD_PAGES") throw BadRequest("not a dashboard table");
    std::set<long long> privateItems;
    for (const ListRow& row : AllRows(store_, u"ANALYSIS_ITEMS", u"AI_PUBLIC")) {
      // Anything but "Y" makes an item private, an empty flag included. Pages are judged the same
      // way below, so a page without the flag is not public and cannot break the rule.
      if (ValueOf(row, u"AI_PUBLIC") != u"Y") privateItems.insert(row.id);
    }
    std::set<long long> breaking;
    // Loaded once, ahead of the page loop, because each public page is compared with all of these
    // rows.
    const std::vector<ListRow> items = AllRows(store_, u"DASHBOARD_PAGE_ITEMS", u"DPI_PAGE_ID,DPI_ANALYSIS_ITEM_ID");
    for (const ListRow& page : AllRows(store_, u"DASHBOARD_PAGES", u"DP_PUBLIC")) {
      if (ValueOf(page, u"DP_PUBLIC") != u"Y") continue;
      for (const ListRow& item : items) {
        if (LooseId(ValueOf(item, u"DPI_PAGE_ID")) == page.id &&
            privateItems.count(LooseId(ValueOf(item, u"DPI_ANALYSIS_ITEM_ID")))) {
          breaking.insert(page.id);
        }
      }
    }
    std::vector<long long> listed;
    for (const std::u16string& id : Split(asked.Get(u"IDS").Str())) {
      const long long askedId = IdOf(CBstr(id));
      bool hit = false;
      if (!folders) {
        hit = breaking.count(askedId) != 0;
      } else {
        for (const long long page : PagesBelow(askedId)) hit = hit || breaking.count(page) != 0;
      }
      // The row check keeps an id out of the answer when pages still name it as their folder but
      // the folder itself has no row. Ids are listed in the order asked.
      if (hit && store_.HasRow(table, askedId)) listed.push_back(askedId);
    }
    return Answer().Text(RowsAnswer(store_, table, listed, u""));
  });
}

// Unlike the checks around it, this request changes the store: each call inserts another page and
// answers its id. The row has only a name, a type and a first stamp; its folder, segment and
// public flag are not set.
Reply AnalysisRequests::HealthReport(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    if (RequestRecord(request).Get(u"TABLE_NAME").Str() != u"DASHBOARD_PAGES") throw BadRequest("not the pages");
    const long long id = store_.NextId(u"DASHBOARD_PAGES");
    store_.Insert(u"DASHBOARD_PAGES", id, {{u"DP_NAME", u"Health report"}, {u"DP_TYPE", u"HealthReport"},
                                           {u"DP_VER_STAMP", u"1"}});
    CFrec answer;
    // LONG holds 32 bits, so ids have to stay within 2147483647 to be answered unchanged.
    answer.AddLong(u"ID", static_cast<LONG>(id));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply AnalysisRequests::ConvertPages(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    // The server converts nothing here: it answers the number of ids it was
    // given, negated for folders, so that a caller sees its answer as is.
    const CFrec asked = RequestRecord(request);
    // The size is made signed before it is negated, since negating an unsigned size would wrap
    // around. Three ids answer 3, or -3 when IS_FOLDER is "Y". The ids are counted only, not
    // looked up.
    const long long count = static_cast<long long>(Split(asked.Get(u"IDS").Str()).size());
    CFrec answer;
    answer.AddLong(u"RESPONSE", static_cast<LONG>(asked.Get(u"IS_FOLDER").Str() == u"Y" ? -count : count));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply AnalysisRequests::UploadFile(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    // The name comes from the number of files already held, those added by KeepFile included: the
    // first upload into an empty map is "upload-1.dat", and after one kept file it is
    // "upload-2.dat". This gives fresh names only while nothing is erased from files_.
    const std::u16string name = u"upload-" + Decimal(static_cast<long long>(files_.size() + 1)) + u".dat";
    files_[name] = request.fileData;
    CFrec answer;
    answer.Add(u"AIFL_FILE_NAME", name);
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply AnalysisRequests::DownloadFile(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const auto kept = files_.find(asked.Get(u"AIFL_FILE_NAME").Str());
    if (kept == files_.end()) throw BadRequest("no such file");
    // The text answer is turned into an Exchange first because the file part is set on that; the
    // text itself stays empty.
    Exchange exchange = Answer().Text(u"").ToExchange();
    exchange.file = FilePart::Bytes(kept->second);
    return Reply(exchange);
  });
}

// Lets a test place a file for DownloadFile under a name of its choice; a file already held under
// that name is replaced. It does not run through Serve, so it takes the lock itself.
void AnalysisRequests::KeepFile(const std::u16string& name, std::string bytes) {
  const std::lock_guard guard(lock_);
  files_[name] = std::move(bytes);
}

// The result starts with the given folder, whether or not it has a row, so callers also match
// items lying directly in it.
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

// Answers the distinct types of the items in a folder tree, in the order they are first met: items
// of types A, B and A give "A,B".
Reply AnalysisRequests::ItemTypes(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    if (asked.Get(u"TABLE_NAME").Str() != u"ANALYSIS_ITEM_FOLDERS") throw BadRequest("not a folder table");
    const std::vector<long long> tree = FolderTree(IdOf(asked.Get(u"AIF_PARENT_ID")));
    std::vector<std::u16string> types;
    for (const ListRow& row : AllRows(store_, u"ANALYSIS_ITEMS", u"AI_PARENT_ID,AI_TYPE")) {
      const long long folder = LooseId(ValueOf(row, u"AI_PARENT_ID"));
      const std::u16string type = ValueOf(row, u"AI_TYPE");
      // Items without a type are dropped here, and the joining below depends on it: it decides
      // whether to put a comma by whether the text so far is empty.
      if (std::find(tree.begin(), tree.end(), folder) == tree.end() || type.empty()) continue;
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    // With no types found the answer is an empty text, not a record with an empty AI_TYPE, so a
    // caller has to expect both forms.
    if (types.empty()) return Answer().Text(u"");
    std::u16string joined;
    for (const std::u16string& type : types) joined += (joined.empty() ? u"" : u",") + type;
    CFrec answer;
    answer.Add(u"AI_TYPE", joined);
    return Answer().Text(answer.WriteText().Str());
  });
}

// Narrows in steps: the pages of the asked segment, the items those pages show, then the asked ids
// that are such an item or a folder with one in its tree. If item 5 lies in folder 3 under folder
// 2 and is on a page of the segment, asking for folder 2 lists 2.
Reply AnalysisRequests::IncludedInPages(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string table = asked.Get(u"TABLE_NAME").Str();
    const bool folders = table == u"ANALYSIS_ITEM_FOLDERS";
    if (!folders && table != u"ANALYSIS_ITEMS") throw BadRequest("not an analysis table");
    // The segment comes in a column named after the asked table, but it is compared with the
    // segment of the pages, not with that of the items.
    const long long segment = IdOf(asked.Get(folders ? u"AIF_SEGMENT_ID" : u"AI_SEGMENT_ID"));
    std::set<long long> pages;
    for (const ListRow& row : AllRows(store_, u"DASHBOARD_PAGES", u"DP_SEGMENT_ID")) {
      if (LooseId(ValueOf(row, u"DP_SEGMENT_ID")) == segment) pages.insert(row.id);
    }
    std::set<long long> shown;
    for (const ListRow& row : AllRows(store_, u"DASHBOARD_PAGE_ITEMS", u"DPI_PAGE_ID,DPI_ANALYSIS_ITEM_ID")) {
      if (pages.count(LooseId(ValueOf(row, u"DPI_PAGE_ID")))) {
        // An unreadable item id goes in as -1, which does no harm to the result: a listed id must
        // also have a row.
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
        // The tree is worked out once per asked folder, outside the loop over items, because
        // FolderTree reads the whole folder table on each call.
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
