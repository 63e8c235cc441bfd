/*
 * Turns list, search, edit and lock requests into SQL and runs them on one SQLite connection.
 * Requests resolve their table through Table and their columns through Column, which yield the
 * declared spellings that QuotedName puts into the SQL, while values travel as positional
 * parameters. A list goes through BuildWhere, then List counts, selects and groups with the same
 * condition; tree filters continue into AncestorsOf or ListLevel, which call List again with plain
 * ids. A table has to be added before a parent column, cross relation or row can refer to it.
 * Locks are rows of a table of their own, keyed by table name and row id.
 */
#include "tests/gateway/project_store/project_store.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "client/core/records/frec.h"

namespace qv::gateway {
namespace {

// Only the letters a to z are folded, so names that differ in the case of any other letter count
// as different. The sizes are compared first because std::equal reads b for the whole length of a.
bool SameName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
           return upper(x) == upper(y);
         });
}

const char16_t* SqlType(ColumnType type) { return type == ColumnType::kNumber ? u"INTEGER" : u"TEXT"; }

std::vector<std::u16string> SplitList(const std::u16string& text) {
  std::vector<std::u16string> parts;
  std::u16string part;
  // The comma appended here flushes the last part, so no extra step is needed after the loop.
  // Spaces are dropped and empty parts skipped: "7, 8,,9" gives "7", "8" and "9", and an empty
  // text gives an empty list.
  for (const char16_t c : text + u",") {
    if (c != u',') {
      if (c != u' ') part += c;
      continue;
    }
    if (!part.empty()) parts.push_back(std::move(part));
    part.clear();
  }
  return parts;
}

// Decimal, with a leading "-" for the negative values some columns hold
// (a folder filed under the special folder -2, the father -1 of a tree's
// root).
long long NumberOf(const std::u16string& text) {
  const bool negative = !text.empty() && text[0] == u'-';
  const std::u16string_view digits = std::u16string_view(text).substr(negative ? 1 : 0);
  long long number = 0;
  // Eighteen digits always fit a long long, so the loop below cannot overflow. An empty text or a
  // lone "-" is refused here as well, which is why callers replace NULL or test for an empty value
  // first where those may occur.
  if (digits.empty() || digits.size() > 18) throw BadRequest("not a number");
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') throw BadRequest("not a number");
    number = number * 10 + (c - u'0');
  }
  return negative ? -number : number;
}

}  // namespace

std::u16string QuotedName(const std::u16string& name) {
  std::u16string quoted = u"\"";
  for (const char16_t c : name) {
    // A quote inside the name is doubled, so it cannot end the quoted name early: a"b becomes
    // "a""b".
    if (c == u'"') quoted += u'"';
    quoted += c;
  }
  return quoted + u"\"";
}

ProjectStore::ProjectStore(ConditionScope scope) : scope_(std::move(scope)) {
  // Conditions are case-sensitive unless a record says NO_CASE.
  db_.Run(u"PRAGMA case_sensitive_like = ON");
  // Entity tables are declared by name, so the locks live under a name no
  // entity table can take (declared names are plain identifiers).
  db_.Run(u"CREATE TABLE \"$LOCKS\" (TABLE_NAME TEXT, ROW_ID INTEGER, LOCK_USER TEXT, LOCK_MACHINE TEXT, "
          u"PRIMARY KEY (TABLE_NAME, ROW_ID))");
}

// The schema is recorded only after CREATE TABLE has succeeded, so a declaration that SQLite
// refuses leaves no entry in tables_ for later requests to find. Growing tables_ can move its
// elements, so a reference obtained from Table must not be kept across this call.
void ProjectStore::AddTable(TableSchema schema) {
  std::u16string sql = u"CREATE TABLE " + QuotedName(schema.name) + u" (" + QuotedName(schema.keyColumn) +
                       u" INTEGER PRIMARY KEY";
  for (const auto& [column, type] : schema.columns) sql += u", " + QuotedName(column) + u" " + SqlType(type);
  db_.Run(sql + u")");
  tables_.push_back(std::move(schema));
}

void ProjectStore::SetParentColumn(const std::u16string& table, const std::u16string& column) {
  const TableSchema& schema = Table(table);
  // The declared spellings are stored, not the caller's, because ParentColumn and BuildWhere
  // compare them with a plain ==.
  parentColumns_.emplace_back(schema.name, Column(schema, column).first);
}

std::u16string ProjectStore::ParentColumn(const TableSchema& table) const {
  for (const auto& [name, column] : parentColumns_) {
    if (name == table.name) return column;
  }
  return {};
}

// Reads one row per call, so walking up a tree costs one query for each step. The table must have
// a parent column, since an empty name would be quoted into the SELECT.
std::optional<long long> ProjectStore::ParentOf(const TableSchema& table, long long id) {
  const auto found = db_.Run(u"SELECT " + QuotedName(ParentColumn(table)) + u" FROM " + QuotedName(table.name) +
                                 u" WHERE " + QuotedName(table.keyColumn) + u" = ?",
                             {id});
  if (found.empty() || !found[0].at(0)) return std::nullopt;
  const long long up = NumberOf(*found[0].at(0));
  if (up == 0) return std::nullopt;
  return up;
}

// Both sets keep an ancestor from appearing twice: listed stops a chain at a row that is already
// in the list, and seen stops it at one an earlier row contributed. With rows 5 and 6 under 3, and
// 3 under 1, row 5 yields the chain 3, 1 and row 6 yields nothing, so the result is 1, 3.
std::vector<long long> ProjectStore::AncestorsOf(const TableSchema& table, const std::vector<ListRow>& rows) {
  std::set<long long> listed;
  for (const ListRow& row : rows) listed.insert(row.id);
  std::set<long long> seen;
  std::vector<long long> ancestors;
  for (const ListRow& row : rows) {
    std::vector<long long> chain;
    // A chain is never longer than the table (a cycle ends at a row seen).
    for (std::optional<long long> up = ParentOf(table, row.id); up && !listed.count(*up) && seen.insert(*up).second;
         up = ParentOf(table, *up)) {
      chain.push_back(*up);
    }
    // The chain was collected from the row upwards; reversing it puts each parent before its
    // child.
    ancestors.insert(ancestors.end(), chain.rbegin(), chain.rend());
  }
  return ancestors;
}

// Splits the tree level into two sets: matches, which the other conditions select, and kept, which
// only lead down to a selected row. If the level is rows 2 and 3, and the conditions select 2 and
// a row 9 below 3, then 2 is a match, 3 is kept, and the total is 1.
ListAnswer ProjectStore::ListLevel(const TableSchema& table, const ListRequest& request, const Where& where,
                                   std::optional<long long> limit) {
  const auto keys = [&](const std::u16string& whereText, const std::vector<SqlValue>& params) {
    std::set<long long> found;
    for (const SqliteDb::Row& row :
         db_.Run(u"SELECT " + QuotedName(table.keyColumn) + u" FROM " + QuotedName(table.name) + whereText, params)) {
      found.insert(NumberOf(row.at(0).value_or(u"")));
    }
    return found;
  };
  const std::set<long long> level = keys(u" WHERE " + where.level, where.levelParams);
  std::set<long long> matches;
  std::set<long long> kept;
  std::set<long long> walked;
  // The other conditions run over the whole table, not just the level, because a selected row may
  // lie at any depth below it.
  for (const long long selected : keys(where.text, where.params)) {
    if (level.count(selected)) matches.insert(selected);
    // Every row of the level above a selected row leads to it; a row
    // walked once has had its own chain walked (which also ends a cycle).
    for (std::optional<long long> up = ParentOf(table, selected); up && walked.insert(*up).second;
         up = ParentOf(table, *up)) {
      if (level.count(*up)) kept.insert(*up);
    }
  }
  ListAnswer answer;
  answer.total = static_cast<long long>(matches.size());
  ListRequest listed;
  listed.table = table.name;
  listed.fields = request.fields;
  listed.limit = limit;
  listed.grouping = request.grouping;
  // The ids are passed on as a plain comma list, so the List call below builds no hierarchical
  // condition and cannot come back here.
  for (const std::set<long long>* ids : {&matches, &kept}) {
    for (const long long id : *ids) {
      const std::string digits = std::to_string(id);
      listed.ids += (listed.ids.empty() ? u"" : u",") + std::u16string(digits.begin(), digits.end());
    }
  }
  // No ids would select every row.
  if (listed.ids.empty()) return answer;
  const ListAnswer rows = List(listed);
  answer.rows = rows.rows;
  answer.groups = rows.groups;
  // A row can be in both sets, when it is selected itself and also has a selected row below it;
  // being in matches decides, so it stays in the filter.
  for (ListRow& row : answer.rows) row.inFilter = matches.count(row.id) > 0;
  return answer;
}

// Names, marks and params grow together, one entry per column with the key first, because SQLite
// binds the parameters by position. One value therefore gives two names, "?, ?" and two
// parameters.
void ProjectStore::Insert(const std::u16string& table, long long id,
                          const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  const TableSchema& schema = Table(table);
  std::u16string names = QuotedName(schema.keyColumn);
  std::u16string marks = u"?";
  std::vector<SqlValue> params{id};
  for (const auto& [column, value] : values) {
    const auto [name, type] = Column(schema, column);
    names += u", " + QuotedName(name);
    marks += u", ?";
    // An empty value for a number column is bound as empty text, since NumberOf would refuse it.
    params.push_back(type == ColumnType::kNumber && !value.empty() ? SqlValue(NumberOf(value)) : SqlValue(value));
  }
  db_.Run(u"INSERT INTO " + QuotedName(schema.name) + u" (" + names + u") VALUES (" + marks + u")", params);
}

long long ProjectStore::CopyRow(const std::u16string& table, long long id) {
  if (!HasRow(table, id)) throw NotFound("no such row");
  const TableSchema& schema = Table(table);
  std::u16string names;
  // Each name is preceded by a comma, so the same text can follow the key column in the INSERT
  // list and the "?" in the SELECT. The new id takes the key's place there, and SQLite copies the
  // other values itself, NULLs included.
  for (const auto& [column, type] : schema.columns) names += u", " + QuotedName(column);
  const long long copy = NextId(table);
  db_.Run(u"INSERT INTO " + QuotedName(schema.name) + u" (" + QuotedName(schema.keyColumn) + names + u") SELECT ?" +
              names + u" FROM " + QuotedName(schema.name) + u" WHERE " + QuotedName(schema.keyColumn) + u" = ?",
          {copy, id});
  return copy;
}

ProjectStore::StatementAnswer ProjectStore::RunStatement(const std::u16string& sql) {
  SqliteDb::Outcome outcome;
  try {
    // The callback accepts declared tables only, so a client's statement naming the lock table is
    // turned down: that table is created directly and never enters tables_.
    outcome = db_.RunGuarded(sql, [this](const std::u16string& table) {
      for (const TableSchema& schema : tables_) {
        if (SameName(schema.name, table)) return true;
      }
      return false;
    });
  } catch (const SqlError& refused) {
    throw BadRequest(refused.what());
  }
  StatementAnswer answer;
  answer.changed = outcome.changed;
  for (const std::u16string& name : outcome.columns) {
    // A result column carries only a name, so its type comes from the first declared table that
    // has such a column. Tables are tried in the order they were added, and that order decides
    // when two of them share a name with different types.
    ColumnType type = ColumnType::kText;
    for (const TableSchema& schema : tables_) {
      try {
        type = Column(schema, name).second;
        break;
      } catch (const BadRequest&) {
        // Not a column of this table.
      }
    }
    answer.columns.emplace_back(name, type);
  }
  for (SqliteDb::Row& row : outcome.rows) {
    std::vector<std::u16string> texts;
    for (std::optional<std::u16string>& value : row) texts.push_back(value ? std::move(*value) : std::u16string());
    answer.rows.push_back(std::move(texts));
  }
  return answer;
}

// Unlike column names, table names must match in exact case. The reference points into tables_ and
// stays valid until another table is added.
const TableSchema& ProjectStore::Table(const std::u16string& name) const {
  for (const TableSchema& table : tables_) {
    if (table.name == name) return table;
  }
  throw BadRequest("unknown table");
}

std::pair<std::u16string, ColumnType> ProjectStore::Column(const TableSchema& table, const std::u16string& name) const {
  if (SameName(name, table.keyColumn)) return {table.keyColumn, ColumnType::kNumber};
  for (const auto& [column, type] : table.columns) {
    if (SameName(name, column)) return {column, type};
  }
  throw BadRequest("unknown column");
}

// Gathers the conditions and their parameters side by side. Each "?" is bound by position, so
// whatever appends a condition must append its parameters at the same moment, or later values
// would land in the wrong comparison. A LIMIT record in the filter overwrites the limit passed in.
ProjectStore::Where ProjectStore::BuildWhere(const TableSchema& table, const ListRequest& request,
                                             std::optional<long long>& limit) const {
  Where where;
  std::vector<std::u16string> conditions;
  const auto add = [&](SqlPart part) {
    conditions.push_back(std::move(part.text));
    where.params.insert(where.params.end(), part.params.begin(), part.params.end());
  };
  std::u16string ids = request.ids;
  const std::size_t marker = [&] {
    // The eight is the length of "[Filter]", which may stand anywhere in the text and in any case.
    // Without the marker the text is read as a list of ids.
    for (std::size_t i = 0; i + 8 <= ids.size(); ++i) {
      if (SameName(ids.substr(i, 8), u"[Filter]")) return i;
    }
    return std::u16string::npos;
  }();
  if (marker != std::u16string::npos) {
    std::u16string records = ids.substr(marker + 8);
    const bool keepAfter = records.starts_with(u"[Keep_Hierarchical]");
    if (keepAfter || std::u16string_view(ids).substr(0, marker).ends_with(u"[parent_child_keep_hierarchy]")) {
      const bool tree = std::any_of(parentColumns_.begin(), parentColumns_.end(),
                                    [&](const auto& entry) { return entry.first == table.name; });
      if (!tree) throw BadRequest("hierarchical lists are served for tree tables only");
      // The marker is cut off so that the reader starts at the first record; when the other marker
      // comes before "[Filter]", the records already start there.
      if (keepAfter) records.erase(0, std::u16string_view(u"[Keep_Hierarchical]").size());
      where.hierarchical = true;
    }
    // The map sorts by position whatever order the records come in: a record with SortOrder 2
    // followed by one with SortOrder 1 still puts the second column first. Two records with the
    // same position leave only the later one.
    std::map<long, std::u16string> sorts;  // sort position -> ORDER BY term
    CFrec reader{CBstr(records)};
    int read = 0;
    while ((read = reader.ReadRecord()) == 1) {
      if (reader.Exists(u"FLT")) {
        if (reader.Get(u"FLT").Str() != u"[X]") throw BadRequest("only cross filters are served");
        add(CrossCondition(table, reader));
        continue;
      }
      if (reader.Exists(u"FETCH_LIMIT")) continue;
      if (reader.Exists(u"LIMIT")) {
        limit = NumberOf(reader.Get(u"LIMIT").Str());
        continue;
      }
      if (!reader.Exists(u"ColumnName")) continue;
      const auto [column, type] = Column(table, reader.Get(u"ColumnName").Str());
      if (!reader.Get(u"LogicalFilter").IsEmpty()) {
        SqlPart part = ConditionToSql(reader.Get(u"LogicalFilter").View(), QuotedName(column), type,
                                      reader.Exists(u"NO_CASE"), scope_);
        // The condition on the parent column is held apart with its parameters, because ListLevel
        // runs it as a statement of its own. Within the other conditions it would limit the
        // selected rows to the level and hide matches further down.
        if (where.hierarchical && column == ParentColumn(table)) {
          where.level = std::move(part.text);
          where.levelParams = std::move(part.params);
        } else {
          add(std::move(part));
        }
      }
      // A SortOrder of 0 means the column is not sorted by. This is read outside the condition
      // block, so a record can sort without filtering.
      const long order = reader.GetLong(u"SortOrder");
      if (order != 0) {
        sorts[order] = QuotedName(column) + (reader.GetLong(u"SortDirection") == 1 ? u" DESC" : u" ASC");
      }
    }
    if (read < 0) throw BadRequest("malformed filter record");
    for (const auto& [position, term] : sorts) where.orderBy += term + u", ";
  } else if (!ids.empty()) {
    std::u16string marks;
    // NumberOf checks each id, and the values are bound instead of being written into the SQL:
    // "3,5" becomes IN (?, ?) with 3 and 5.
    for (const std::u16string& id : SplitList(ids)) {
      marks += marks.empty() ? u"?" : u", ?";
      where.params.push_back(NumberOf(id));
    }
    conditions.push_back(QuotedName(table.keyColumn) + u" IN (" + marks + u")");
  }
  // Owner conditions are added after the filter's, for filter texts and id lists alike, and so are
  // their parameters. A table without an owner column refuses the request rather than ignoring the
  // restriction.
  if (request.ownerId) {
    if (table.ownerColumn.empty()) throw BadRequest("the table has no owner");
    conditions.push_back(QuotedName(table.ownerColumn) + u" = ?");
    where.params.push_back(*request.ownerId);
  }
  if (request.ownerType) {
    if (request.ownerTypeColumn.empty()) throw BadRequest("the table has no owner type");
    conditions.push_back(QuotedName(Column(table, request.ownerTypeColumn).first) + u" = ? COLLATE NOCASE");
    where.params.push_back(*request.ownerType);
  }
  where.orderBy += QuotedName(table.keyColumn);
  for (const std::u16string& condition : conditions) {
    where.text += (where.text.empty() ? u" WHERE " : u" AND ") + condition;
  }
  return where;
}

void ProjectStore::AddCrossRelation(CrossRelation relation) {
  // These lookups are made for their exceptions: an undeclared table or column throws BadRequest
  // before the relation is stored.
  Table(relation.table);
  Column(Table(relation.linkTable), relation.fromColumn);
  Column(Table(relation.linkTable), relation.toColumn);
  Table(relation.otherTable);
  crossRelations_.push_back(std::move(relation));
}

// Nests two subqueries: the inner one selects rows of the other table by IN_IDS, the outer one
// follows the link table to the listed keys. IN_IDS goes through BuildWhere itself, so it may be a
// filter text or a list of ids, and may hold cross filters of its own.
SqlPart ProjectStore::CrossCondition(const TableSchema& table, const CFrec& record) const {
  const std::u16string name = record.Get(u"TYPE").Str();
  const auto relation = std::find_if(crossRelations_.begin(), crossRelations_.end(), [&](const CrossRelation& r) {
    return r.table == table.name && SameName(r.name, name);
  });
  if (relation == crossRelations_.end()) throw BadRequest("cross filter not served");
  const TableSchema& link = Table(relation->linkTable);
  const TableSchema& other = Table(relation->otherTable);
  ListRequest selected;
  selected.table = other.name;
  selected.ids = record.Get(u"IN_IDS").Str();
  // BuildWhere needs somewhere to put a LIMIT record; the value is not used, so such a record does
  // not cut the inner selection.
  std::optional<long long> ignored;
  const Where inner = BuildWhere(other, selected, ignored);
  // Only the exact text "N" reverses the condition; a missing entry or any other value means the
  // row must be linked.
  const bool exists = !(record.Get(u"EXISTS_IN_IDS").Str() == u"N");
  SqlPart part;
  part.text = QuotedName(table.keyColumn) + (exists ? u" IN " : u" NOT IN ") + u"(SELECT " +
              QuotedName(Column(link, relation->toColumn).first) + u" FROM " + QuotedName(link.name) + u" WHERE " +
              QuotedName(Column(link, relation->fromColumn).first) + u" IN (SELECT " +
              QuotedName(other.keyColumn) + u" FROM " + QuotedName(other.name) + inner.text + u"))";
  // The SQL around the inner condition holds names only, so the inner parameters are all this part
  // needs.
  part.params = inner.params;
  return part;
}

ListAnswer ProjectStore::Search(const std::u16string& table, const std::u16string& pattern,
                                const std::u16string& fields, std::optional<long long> limit) {
  const TableSchema& schema = Table(table);
  std::u16string matches;
  std::vector<SqlValue> params;
  for (const auto& [column, type] : schema.columns) {
    if (type != ColumnType::kText) continue;
    // instr looks for the pattern as it stands, so "%" and "_" have no special meaning as they
    // would with LIKE. Each text column adds its own "?", hence the pattern is pushed once per
    // column.
    matches += (matches.empty() ? u"" : u" OR ") + (u"instr(lower(" + QuotedName(column) + u"), lower(?)) > 0");
    params.push_back(pattern);
  }
  ListAnswer answer;
  if (matches.empty()) return answer;
  std::u16string sql = u"SELECT " + QuotedName(schema.keyColumn) + u" FROM " + QuotedName(schema.name) +
                       u" WHERE " + matches + u" ORDER BY " + QuotedName(schema.keyColumn);
  if (limit) {
    sql += u" LIMIT ?";
    params.push_back(*limit);
  }
  ListRequest found;
  found.table = schema.name;
  found.fields = fields;
  for (const SqliteDb::Row& row : db_.Run(sql, params)) {
    found.ids += (found.ids.empty() ? u"" : u",") + row.at(0).value_or(u"");
  }
  // List reads empty ids as no restriction, so without this return a search that finds nothing
  // would answer with the whole table.
  if (found.ids.empty()) return answer;
  answer.rows = List(found).rows;
  answer.total = static_cast<long long>(answer.rows.size());
  return answer;
}

// The count, the rows and the groups share one FROM and WHERE text, so all three describe the same
// selection. Only the row query is cut by the limit.
ListAnswer ProjectStore::List(const ListRequest& request) {
  const TableSchema& table = Table(request.table);
  std::optional<long long> limit = request.limit;
  const Where where = BuildWhere(table, request, limit);
  if (where.hierarchical && !where.level.empty()) return ListLevel(table, request, where, limit);
  const std::u16string from = u" FROM " + QuotedName(table.name) + where.text;

  ListAnswer answer;
  answer.total = NumberOf(db_.Run(u"SELECT COUNT(*)" + from, where.params).at(0).at(0).value_or(u"0"));
  // The fetch limit lowers the total too, while the plain limit does not: with 10 matches, a fetch
  // limit of 4 and a limit of 6, the total is 4 and at most 4 rows come back. Zero or a negative
  // value has no effect.
  if (request.fetchLimit && *request.fetchLimit > 0) {
    answer.total = std::min(answer.total, *request.fetchLimit);
    limit = limit ? std::min(*limit, *request.fetchLimit) : *request.fetchLimit;
  }

  std::vector<std::u16string> fields;
  // The key is selected first even if it was not asked for, since each row needs its id. The
  // requested fields therefore start at index 1, which is why the loop below reads i + 1.
  std::u16string select = u"SELECT " + QuotedName(table.keyColumn);
  // "*" asks for every column, the key first.
  std::vector<std::u16string> asked = SplitList(request.fields);
  if (request.fields == u"*") {
    asked = {table.keyColumn};
    for (const auto& [column, type] : table.columns) asked.push_back(column);
  }
  for (const std::u16string& field : asked) {
    fields.push_back(Column(table, field).first);
    select += u", " + QuotedName(fields.back());
  }
  // A grouped list comes in the order of its groups, so that each group's
  // rows follow one another.
  std::u16string levels;
  if (!request.grouping.empty()) {
    CFrec reader{CBstr(request.grouping)};
    while (reader.ReadRecord() == 1) {
      if (!reader.Exists(u"FIELD")) continue;
      levels += (levels.empty() ? u"" : u", ") + QuotedName(Column(table, reader.Get(u"FIELD").Str()).first);
    }
    if (levels.empty()) throw BadRequest("grouping without levels");
  }
  std::vector<SqlValue> params = where.params;
  std::u16string sql = select + from + u" ORDER BY " + (levels.empty() ? u"" : levels + u", ") + where.orderBy;
  if (limit) {
    sql += u" LIMIT ?";
    // The limit's "?" is the last one in the statement, so its value must follow those of the
    // WHERE clause. A copy is extended because the group query reuses where.params without it.
    params.push_back(*limit);
  }
  for (const SqliteDb::Row& row : db_.Run(sql, params)) {
    ListRow item;
    item.id = NumberOf(row.at(0).value_or(u""));
    for (std::size_t i = 0; i < fields.size(); ++i) item.fields.emplace_back(fields[i], row.at(i + 1).value_or(u""));
    answer.rows.push_back(std::move(item));
  }
  if (where.hierarchical) {
    // The ancestors come before the rows, with the same fields.
    std::vector<ListRow> rows;
    // Each ancestor is read by its id alone, so this inner List is not hierarchical and goes no
    // deeper. A parent id without a row, such as -1, gives an empty list and adds nothing. The
    // total and the groups do not count ancestors.
    for (const long long id : AncestorsOf(table, answer.rows)) {
      ListRequest up;
      up.table = table.name;
      const std::string digits = std::to_string(id);
      up.ids.assign(digits.begin(), digits.end());
      up.fields = request.fields;
      for (ListRow& row : List(up).rows) {
        row.inFilter = false;
        rows.push_back(std::move(row));
      }
    }
    for (ListRow& row : answer.rows) rows.push_back(std::move(row));
    answer.rows = std::move(rows);
  }

  if (!levels.empty()) {
    for (const SqliteDb::Row& row : db_.Run(u"SELECT " + levels + u", COUNT(*)" + from + u" GROUP BY " + levels +
                                                u" ORDER BY " + levels,
                                            where.params)) {
      GroupCount group;
      // The last column is the COUNT(*), so the loop stops one short of it.
      for (std::size_t i = 0; i + 1 < row.size(); ++i) group.values.push_back(row[i].value_or(u""));
      group.count = NumberOf(row.back().value_or(u"0"));
      answer.groups.push_back(std::move(group));
    }
  }
  return answer;
}

void ProjectStore::Delete(const std::u16string& table, long long id) {
  const TableSchema& schema = Table(table);
  db_.Run(u"DELETE FROM " + QuotedName(schema.name) + u" WHERE " + QuotedName(schema.keyColumn) + u" = ?", {id});
  // The lock has to go with the row because NextId can hand out the same id again: if 8 was the
  // highest and is deleted, the next new row is 8 and would otherwise start out locked.
  db_.Run(u"DELETE FROM \"$LOCKS\" WHERE TABLE_NAME = ? AND ROW_ID = ?", {schema.name, id});
}

void ProjectStore::Update(const std::u16string& table, long long id, const std::u16string& column,
                          const std::u16string& value) {
  const TableSchema& schema = Table(table);
  const auto [name, type] = Column(schema, column);
  const SqlValue bound = type == ColumnType::kNumber && !value.empty() ? SqlValue(NumberOf(value)) : SqlValue(value);
  db_.Run(u"UPDATE " + QuotedName(schema.name) + u" SET " + QuotedName(name) + u" = ? WHERE " +
              QuotedName(schema.keyColumn) + u" = ?",
          {bound, id});
}

// Turns the exception of either lookup into false, so an unknown table gives the same answer as an
// unknown column.
bool ProjectStore::HasColumn(const std::u16string& table, const std::u16string& column) const {
  try {
    Column(Table(table), column);
    return true;
  } catch (const BadRequest&) {
    return false;
  }
}

bool ProjectStore::HasRow(const std::u16string& table, long long id) {
  const TableSchema& schema = Table(table);
  return !db_.Run(u"SELECT 1 FROM " + QuotedName(schema.name) + u" WHERE " + QuotedName(schema.keyColumn) + u" = ?",
                  {id})
              .empty();
}

long long ProjectStore::NextId(const std::u16string& table) {
  const TableSchema& schema = Table(table);
  const auto rows = db_.Run(u"SELECT MAX(" + QuotedName(schema.keyColumn) + u") FROM " + QuotedName(schema.name));
  // MAX over an empty table still returns one row, holding NULL, so the value is tested as well as
  // the row count. The first id is then 1.
  if (rows.empty() || !rows[0].at(0)) return 1;
  long long highest = 0;
  for (const char16_t c : *rows[0].at(0)) highest = highest * 10 + (c - u'0');
  return highest + 1;
}

std::optional<RowLock> ProjectStore::LockOf(const std::u16string& table, long long id) {
  const auto rows = db_.Run(u"SELECT LOCK_USER, LOCK_MACHINE FROM \"$LOCKS\" WHERE TABLE_NAME = ? AND ROW_ID = ?",
                            {Table(table).name, id});
  if (rows.empty()) return std::nullopt;
  return RowLock{rows[0].at(0).value_or(u""), rows[0].at(1).value_or(u"")};
}

// The checks run in order: an unknown row throws, a lock of another user is reported and left
// untouched, and only then is the lock written. User names are compared without regard to case, so
// "Ann" renews a lock held by "ann".
LockOutcome ProjectStore::Lock(const std::u16string& table, long long id, const RowLock& by,
                               const std::optional<std::u16string>& version,
                               const std::vector<std::u16string>& fields) {
  const TableSchema& schema = Table(table);
  if (!HasRow(table, id)) throw NotFound("no such row");
  LockOutcome outcome;
  if (const std::optional<RowLock> held = LockOf(table, id); held && !SameName(held->user, by.user)) {
    outcome.holder = *held;
    return outcome;
  }
  // The table's primary key is table name plus row id, so REPLACE overwrites the user's earlier
  // lock instead of failing on a duplicate. A renewal from another machine thus records the new
  // machine.
  db_.Run(u"INSERT OR REPLACE INTO \"$LOCKS\" (TABLE_NAME, ROW_ID, LOCK_USER, LOCK_MACHINE) VALUES (?, ?, ?, ?)",
          {schema.name, id, by.user, by.machine});
  outcome.locked = true;
  outcome.holder = by;
  if (version && !schema.versionColumn.empty()) {
    const auto stamp = db_.Run(u"SELECT " + QuotedName(schema.versionColumn) + u" FROM " + QuotedName(schema.name) +
                                   u" WHERE " + QuotedName(schema.keyColumn) + u" = ?",
                               {id});
    // Any difference counts, since the stamps are compared as texts and not as older or newer. A
    // NULL stamp is treated as empty.
    if (stamp.at(0).at(0).value_or(u"") != *version) {
      ListRequest request;
      request.table = schema.name;
      const std::string digits = std::to_string(id);
      request.ids.assign(digits.begin(), digits.end());
      for (const std::u16string& field : fields) {
        // List throws for an unknown column, which would end the call after the lock was already
        // written, so such names are left out first.
        if (!HasColumn(table, field)) continue;
        request.fields += (request.fields.empty() ? u"" : u",") + field;
      }
      ListAnswer rows = List(request);
      // The optional is filled even if no field remains, so the caller can tell a differing stamp
      // from an equal one.
      outcome.freshFields.emplace();
      if (!rows.rows.empty()) *outcome.freshFields = std::move(rows.rows[0].fields);
    }
  }
  return outcome;
}

void ProjectStore::Unlock(const std::u16string& table, long long id, const std::u16string& user) {
  const std::optional<RowLock> held = LockOf(table, id);
  // Returns quietly when there is no lock or someone else holds it, so a caller who has to know
  // the result must ask LockOf afterwards.
  if (!held || !SameName(held->user, user)) return;
  db_.Run(u"DELETE FROM \"$LOCKS\" WHERE TABLE_NAME = ? AND ROW_ID = ?", {Table(table).name, id});
}

}  // namespace qv::gateway
