// The server's side of the folder trees' own requests: the test-lab
// folders' list, the searches below a folder, a test-lab folder's
// instance counts, the conversion of tests into a new test-lab folder and
// the import, from the project store's ALL_LISTS, CYCL_FOLD, TEST, CYCLE
// and TESTCYCL rows. Every value read from a request reaches the store as
// a bound value or is compared here, never put into a statement.
#include <algorithm>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/entity_requests/request_values.h"

namespace qv::gateway {
namespace {

using Row = std::vector<std::pair<std::u16string, std::u16string>>;

// The letters a test-plan folder's path grows by below its father.
constexpr std::size_t kFolderStep = 3;

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c < 0x80) c = static_cast<char16_t>(std::towlower(c));
  }
  return text;
}

std::u16string ValueOf(const ListRow& row, const std::u16string& column) {
  for (const auto& [name, value] : row.fields) {
    if (name == column) return value;
  }
  return {};
}

// Every row of a table with the columns asked for.
std::vector<ListRow> AllRows(ProjectStore& store, const std::u16string& table, const std::u16string& fields) {
  ListRequest request;
  request.table = table;
  request.fields = fields;
  return store.List(request).rows;
}

bool NameMatches(const std::u16string& name, const std::u16string& pattern, bool matchCase, bool exact) {
  const std::u16string hay = matchCase ? name : Lower(name);
  const std::u16string needle = matchCase ? pattern : Lower(pattern);
  return exact ? hay == needle : hay.find(needle) != std::u16string::npos;
}

// A row's number (a father, a folder), which may be negative (-2, -1) or
// missing (-1).
// Read from the row's text itself: a CBstr made for it only to be read
// leaves the optimizer's flow analysis unsure of its buffer.
long long NumberIn(std::u16string_view text) {
  if (text.empty()) return -1;
  const bool negative = text.front() == u'-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) throw BadRequest("not an id");
  long long id = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') throw BadRequest("not an id");
    id = id * 10 + (c - u'0');
  }
  return negative ? -id : id;
}

// The ids of the rows below `top` (not itself), by the father column.
std::vector<long long> Below(const std::vector<ListRow>& rows, const std::u16string& fatherColumn, long long top) {
  std::vector<long long> found;
  std::vector<long long> level{top};
  while (!level.empty()) {
    std::vector<long long> next;
    for (const ListRow& row : rows) {
      const std::u16string father = ValueOf(row, fatherColumn);
      if (father.empty() || row.id == top) continue;
      if (std::find(level.begin(), level.end(), NumberIn(father)) != level.end()) next.push_back(row.id);
    }
    found.insert(found.end(), next.begin(), next.end());
    level = std::move(next);
  }
  return found;
}

std::u16string Joined(const std::vector<long long>& ids) {
  std::u16string text;
  for (const long long id : ids) text += (text.empty() ? u"" : u",") + Decimal(id);
  return text;
}

}  // namespace

namespace {

// The path a folder takes as the newest child of the father of the id and
// path given: the father's path and a step of three letters, the next
// after the highest its brothers (not the folder itself) hold.
std::u16string NextChildPath(const std::vector<ListRow>& rows, const std::u16string& father,
                             const std::u16string& fatherPath, long long self) {
  std::u16string highest;
  for (const ListRow& row : rows) {
    const std::u16string path = ValueOf(row, u"AL_ABSOLUTE_PATH");
    if (row.id == self || ValueOf(row, u"AL_FATHER_ID") != father ||
        path.size() != fatherPath.size() + kFolderStep) {
      continue;
    }
    highest = std::max(highest, path.substr(fatherPath.size()));
  }
  std::u16string step = highest.empty() ? std::u16string(kFolderStep, u'A') : highest;
  if (!highest.empty()) {
    std::size_t i = step.size();
    while (i > 0 && step[i - 1] == u'Z') step[--i] = u'A';
    if (i == 0) throw BadRequest("no step left below the folder");
    ++step[i - 1];
  }
  return fatherPath + step;
}

// The stored path of the folder of the id; false when there is no such
// folder or it has no path.
bool PathOf(const std::vector<ListRow>& rows, const std::u16string& id, std::u16string& path) {
  for (const ListRow& row : rows) {
    if (Decimal(row.id) == id) {
      path = ValueOf(row, u"AL_ABSOLUTE_PATH");
      return !path.empty();
    }
  }
  return false;
}

}  // namespace

void PlaceNewTestFolder(ProjectStore& store, Values& values) {
  if (!store.HasColumn(u"ALL_LISTS", u"AL_ABSOLUTE_PATH") || !ValueIn(values, u"AL_ABSOLUTE_PATH").empty()) return;
  const std::u16string father = ValueIn(values, u"AL_FATHER_ID");
  if (father.empty()) return;
  const std::vector<ListRow> rows = AllRows(store, u"ALL_LISTS", u"AL_FATHER_ID,AL_ABSOLUTE_PATH");
  // A folder whose father has no path of its own gets none either: the
  // search below a folder reads paths, and a made-up one would be wrong.
  std::u16string fatherPath;
  if (!PathOf(rows, father, fatherPath)) return;
  Assign(values, u"AL_ABSOLUTE_PATH", NextChildPath(rows, father, fatherPath, -1));
}

void PlaceMovedTestFolder(ProjectStore& store, long long id, Values& values) {
  const std::u16string father = ValueIn(values, u"AL_FATHER_ID");
  if (father.empty() || !store.HasColumn(u"ALL_LISTS", u"AL_ABSOLUTE_PATH")) return;
  const std::vector<ListRow> rows = AllRows(store, u"ALL_LISTS", u"AL_FATHER_ID,AL_ABSOLUTE_PATH");
  const auto self = std::find_if(rows.begin(), rows.end(), [&](const ListRow& row) { return row.id == id; });
  // Posted with the father it has: not a move, its path stays.
  if (self == rows.end() || ValueOf(*self, u"AL_FATHER_ID") == father) return;
  const std::u16string oldPath = ValueOf(*self, u"AL_ABSOLUTE_PATH");
  std::u16string fatherPath;
  if (oldPath.empty() || !PathOf(rows, father, fatherPath)) return;
  const std::u16string newPath = NextChildPath(rows, father, fatherPath, id);
  // A server keeps a folder's path as its father's path and its own step:
  // the folder and every folder below it take the new beginning.
  Assign(values, u"AL_ABSOLUTE_PATH", newPath);
  for (const long long below : Below(rows, u"AL_FATHER_ID", id)) {
    std::u16string path;
    if (PathOf(rows, Decimal(below), path) && path.starts_with(oldPath)) {
      store.Update(u"ALL_LISTS", below, u"AL_ABSOLUTE_PATH", newPath + path.substr(oldPath.size()));
    }
  }
}

TableSchema FolderTreeTestFolders() {
  return {u"ALL_LISTS",
          u"AL_ITEM_ID",
          {{u"AL_FATHER_ID", ColumnType::kNumber},
           {u"AL_DESCRIPTION", ColumnType::kText},
           {u"AL_ABSOLUTE_PATH", ColumnType::kText},
           {u"AL_SYSTEM", ColumnType::kText},
           {u"AL_MEMO", ColumnType::kText},
           {u"AL_ATTACHMENT", ColumnType::kText},
           {u"AL_VIEW_ORDER", ColumnType::kNumber},
           {u"AL_VER_STAMP", ColumnType::kNumber}},
          u"AL_FATHER_ID",
          u""};
}

TableSchema FolderTreeTestLabFolders() {
  return {u"CYCL_FOLD",
          u"CF_ITEM_ID",
          {{u"CF_ITEM_NAME", ColumnType::kText},
           {u"CF_FATHER_ID", ColumnType::kNumber},
           {u"CF_ITEM_PATH", ColumnType::kText},
           {u"CF_DESCR", ColumnType::kText},
           {u"CF_VIEW_ORDER", ColumnType::kNumber},
           {u"CF_ASSIGN_RCYC", ColumnType::kNumber},
           {u"CF_VER_STAMP", ColumnType::kNumber}},
          u"CF_FATHER_ID",
          u""};
}

void EntityRequests::ServeFolderTrees(Gateway& gateway) {
  gateway.Handle(u"GetTestSetFolderValue", [this](const GatewayRequest& r) { return SimpleKeyFetch(r); });
  gateway.Handle(u"TreeSearch", [this](const GatewayRequest& r) { return TreeSearch(r, false); });
  gateway.Handle(u"TestSetFolderTreeSearch", [this](const GatewayRequest& r) { return TreeSearch(r, true); });
  gateway.Handle(u"GetTestSetFolderMetaData", [this](const GatewayRequest& r) { return TestSetFolderMetaData(r); });
  gateway.Handle(u"ConvertEntityToTestSet", [this](const GatewayRequest& r) { return ConvertToTestSet(r); });
  gateway.Serve(u"ImportTestAndTestSet", Answer().Text(u""));
}

Reply EntityRequests::TreeSearch(const GatewayRequest& request, bool testLab) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const std::u16string folders = testLab ? u"CYCL_FOLD" : u"ALL_LISTS";
    const std::u16string father = testLab ? u"CF_FATHER_ID" : u"AL_FATHER_ID";
    const std::u16string name = testLab ? u"CF_ITEM_NAME" : u"AL_DESCRIPTION";
    const std::vector<ListRow> rows =
        AllRows(store_, folders, father + u"," + name + (testLab ? u",CF_ITEM_PATH" : u""));
    long long top = 0;
    if (testLab) {
      const std::u16string path = asked.Get(u"PATH").Str();
      if (path != u"AAA") {
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const ListRow& row) { return ValueOf(row, u"CF_ITEM_PATH") == path; });
        if (found == rows.end()) throw NotFound("no folder of that path");
        top = found->id;
      }
    } else {
      top = IdOf(asked.Get(u"ID"));
    }
    const std::u16string pattern = asked.Get(u"PATTERN").Str();
    const bool matchCase = asked.Get(u"MATCH_CASE") == u"Y";
    const bool exact = asked.Get(u"EXACT_MATCH") == u"Y";
    std::vector<long long> scope = Below(rows, father, top);
    scope.push_back(top);
    if (testLab && asked.Get(u"TESTINSTANCE") == u"Y") {
      CFrec answer;
      answer.Add(u"IDS", CBstr(InstancesByTestSet(scope, pattern, matchCase, exact)));
      return Answer().Text(answer.WriteText().Str());
    }
    const bool items = testLab ? asked.Get(u"TESTSETS") == u"Y" : asked.Get(u"TESTS") == u"Y";
    std::vector<long long> found;
    if (items) {
      const std::u16string table = testLab ? u"CYCLE" : u"TEST";
      const std::u16string folder = testLab ? u"CY_FOLDER_ID" : u"TS_SUBJECT";
      const std::u16string itemName = testLab ? u"CY_CYCLE" : u"TS_NAME";
      for (const ListRow& row : AllRows(store_, table, folder + u"," + itemName)) {
        const long long in = NumberIn(ValueOf(row, folder));
        if (std::find(scope.begin(), scope.end(), in) != scope.end() &&
            NameMatches(ValueOf(row, itemName), pattern, matchCase, exact)) {
          found.push_back(row.id);
        }
      }
    } else {
      for (const ListRow& row : rows) {
        if (row.id != top && std::find(scope.begin(), scope.end(), row.id) != scope.end() &&
            NameMatches(ValueOf(row, name), pattern, matchCase, exact)) {
          found.push_back(row.id);
        }
      }
    }
    CFrec answer;
    answer.Add(u"IDS", CBstr(Joined(found)));
    return Answer().Text(answer.WriteText().Str());
  });
}

// The test instances in the test sets of the folders in scope whose
// test's name matches: one record per test set, its ID and the ids of its
// matching instances, as a server answers a search of instances.
std::u16string EntityRequests::InstancesByTestSet(const std::vector<long long>& scope, const std::u16string& pattern,
                                                  bool matchCase, bool exact) {
  if (!store_.HasColumn(u"TESTCYCL", u"TC_TEST_ID")) return {};
  std::vector<long long> testSets;
  for (const ListRow& row : AllRows(store_, u"CYCLE", u"CY_FOLDER_ID")) {
    if (std::find(scope.begin(), scope.end(), NumberIn(ValueOf(row, u"CY_FOLDER_ID"))) != scope.end()) {
      testSets.push_back(row.id);
    }
  }
  std::vector<long long> matchingTests;
  for (const ListRow& row : AllRows(store_, u"TEST", u"TS_NAME")) {
    if (NameMatches(ValueOf(row, u"TS_NAME"), pattern, matchCase, exact)) matchingTests.push_back(row.id);
  }
  const std::vector<ListRow> instances = AllRows(store_, u"TESTCYCL", u"TC_CYCLE_ID,TC_TEST_ID");
  std::u16string stream;
  for (const long long testSet : testSets) {
    std::vector<long long> ids;
    for (const ListRow& row : instances) {
      if (NumberIn(ValueOf(row, u"TC_CYCLE_ID")) != testSet) continue;
      const long long test = NumberIn(ValueOf(row, u"TC_TEST_ID"));
      if (std::find(matchingTests.begin(), matchingTests.end(), test) != matchingTests.end()) ids.push_back(row.id);
    }
    if (ids.empty()) continue;
    CFrec record;
    record.AddLong(u"ID", static_cast<LONG>(testSet));
    record.Add(u"IDS", CBstr(Joined(ids)));
    stream += record.WriteText().Str();
  }
  return stream;
}

Reply EntityRequests::TestSetFolderMetaData(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long folder = IdOf(asked.Get(u"CF_ITEM_ID"));
    if (folder != 0 && !store_.HasRow(u"CYCL_FOLD", folder)) throw NotFound("no such folder");
    std::vector<long long> scope = Below(AllRows(store_, u"CYCL_FOLD", u"CF_FATHER_ID"), u"CF_FATHER_ID", folder);
    scope.push_back(folder);
    std::vector<long long> testSets;
    for (const ListRow& row : AllRows(store_, u"CYCLE", u"CY_FOLDER_ID")) {
      const long long in = NumberIn(ValueOf(row, u"CY_FOLDER_ID"));
      if (std::find(scope.begin(), scope.end(), in) != scope.end()) testSets.push_back(row.id);
    }
    long long all = 0;
    long long notRun = 0;
    const bool instances = store_.HasColumn(u"TESTCYCL", u"TC_STATUS");
    for (const ListRow& row : instances ? AllRows(store_, u"TESTCYCL", u"TC_CYCLE_ID,TC_STATUS") : std::vector<ListRow>{}) {
      const long long in = NumberIn(ValueOf(row, u"TC_CYCLE_ID"));
      if (std::find(testSets.begin(), testSets.end(), in) == testSets.end()) continue;
      ++all;
      if (ValueOf(row, u"TC_STATUS") == u"No Run") ++notRun;
    }
    CFrec answer;
    answer.AddLong(u"TOTAL_INST", static_cast<LONG>(all));
    answer.AddLong(u"TOTAL_UNEXECUTED", static_cast<LONG>(notRun));
    return Answer().Text(answer.WriteText().Str());
  });
}

Reply EntityRequests::ConvertToTestSet(const GatewayRequest& request) {
  return Serve(lock_, [&]() -> Reply {
    const CFrec asked = RequestRecord(request);
    const long long father = IdOf(asked.Get(u"FATHERID"));
    if (father != 0 && !store_.HasRow(u"CYCL_FOLD", father)) throw NotFound("no such folder");
    const std::u16string name = asked.Get(u"Name").Str();
    if (name.empty()) throw BadRequest("no name");
    const long long id = store_.NextId(u"CYCL_FOLD");
    store_.Insert(u"CYCL_FOLD", id, {{u"CF_ITEM_NAME", name}, {u"CF_FATHER_ID", Decimal(father)}});
    CFrec answer;
    answer.AddLong(u"ID", static_cast<LONG>(id));
    return Answer().Text(answer.WriteText().Str());
  });
}

void MoveOrDeleteTestSetsOf(ProjectStore& store, const std::vector<long long>& folders, bool deleteThem) {
  if (!store.HasColumn(u"CYCLE", u"CY_FOLDER_ID")) return;
  for (const ListRow& row : AllRows(store, u"CYCLE", u"CY_FOLDER_ID")) {
    const long long in = NumberIn(ValueOf(row, u"CY_FOLDER_ID"));
    if (std::find(folders.begin(), folders.end(), in) == folders.end()) continue;
    if (deleteThem) {
      store.Delete(u"CYCLE", row.id);
    } else {
      store.Update(u"CYCLE", row.id, u"CY_FOLDER_ID", u"-2");
    }
  }
}

void RemoveTestFolderContent(ProjectStore& store, const std::vector<long long>& folders, bool deleteTests) {
  const std::vector<ListRow> rows = AllRows(store, u"ALL_LISTS", u"AL_FATHER_ID");
  std::vector<long long> all = folders;
  for (const long long folder : folders) {
    for (const long long below : Below(rows, u"AL_FATHER_ID", folder)) {
      if (std::find(all.begin(), all.end(), below) == all.end()) all.push_back(below);
    }
  }
  for (const long long folder : all) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) store.Delete(u"ALL_LISTS", folder);
  }
  if (!store.HasColumn(u"TEST", u"TS_SUBJECT")) return;
  for (const ListRow& row : AllRows(store, u"TEST", u"TS_SUBJECT")) {
    const long long in = NumberIn(ValueOf(row, u"TS_SUBJECT"));
    if (std::find(all.begin(), all.end(), in) == all.end()) continue;
    if (deleteTests) {
      store.Delete(u"TEST", row.id);
    } else {
      store.Update(u"TEST", row.id, u"TS_SUBJECT", u"-2");
    }
  }
}

}  // namespace qv::gateway
