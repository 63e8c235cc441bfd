#pragma once
// The gateway's project store: the rows of a project's entity tables in
// SQLite, one SQL table per entity table, and the list requests of the
// entity factories answered from them. The filter text of a request
// ("[Filter]" and its column records, or a list of ids) becomes the WHERE
// clause, its sort keys the ORDER BY; OWNER_ID, OWNER_TYPE, LIMIT and
// GROUPING narrow, cut and count. Table and column names come only from the tables a test
// declares; every value is a bound parameter.
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/gateway/project_store/condition_sql.h"
#include "tests/gateway/project_store/sqlite_db.h"

class CFrec;

namespace qv::gateway {

struct TableSchema {
  std::u16string name;       // the entity table, e.g. BUG
  std::u16string keyColumn;  // numeric id, e.g. BG_BUG_ID
  std::vector<std::pair<std::u16string, ColumnType>> columns;  // besides the key
  std::u16string ownerColumn;  // the column OWNER_ID selects by; empty when none
  std::u16string versionColumn;  // the version stamp a lock compares; empty when none
};

// A cross filter a table's lists are served: the rows of the table that a
// link table relates to the rows of another table that the filter's
// IN_IDS text selects. The link row's fromColumn names the selected row,
// its toColumn the listed one (a requirement's traces: "REQ-FROM-TO-REQ"
// lists the requirements the selected ones trace to).
struct CrossRelation {
  std::u16string table;       // the listed table
  std::u16string name;        // TYPE of the cross filter, e.g. REQ-FROM-TO-REQ
  std::u16string linkTable;   // e.g. REQ_TRACE
  std::u16string fromColumn;  // e.g. RT_FROM_REQ_ID
  std::u16string toColumn;    // e.g. RT_TO_REQ_ID
  std::u16string otherTable;  // the table IN_IDS selects from, e.g. REQ
};

// The entries of a list request that select and shape the list.
struct ListRequest {
  std::u16string table;     // TABLE_NAME
  std::u16string ids;       // IDS: a filter text, a list of ids, or empty
  std::u16string fields;    // FIELDS: comma-separated columns; "*": all; empty: none
  std::optional<long long> limit;    // LIMIT
  // FETCH_LIMIT: at most this many rows make the list (its total too), as
  // a server cuts a list whose filter limits the fetch.
  std::optional<long long> fetchLimit;
  std::optional<long long> ownerId;  // OWNER_ID
  std::u16string grouping;  // GROUPING: records with FIELD = column
  // OWNER_TYPE: the owner's table, matched in any case against the column
  // in which the table keeps its rows' owner table (the served table's;
  // empty: it has none, and OWNER_TYPE cannot be served).
  std::optional<std::u16string> ownerType;
  std::u16string ownerTypeColumn;
};

struct ListRow {
  long long id = 0;
  std::vector<std::pair<std::u16string, std::u16string>> fields;  // in the order asked for
  // False for an ancestor a hierarchical list keeps although the filter
  // does not select it.
  bool inFilter = true;
};

struct GroupCount {
  std::vector<std::u16string> values;  // one per grouping level (empty for NULL)
  long long count = 0;
};

struct ListAnswer {
  std::vector<ListRow> rows;
  long long total = 0;  // TOTAL_RESULTS_COUNT: matches before the limit
  std::vector<GroupCount> groups;
};

// The lock of one row, as the store keeps it.
struct RowLock {
  std::u16string user;
  std::u16string machine;
};

// What a lock request found: the lock now on the row (whoever holds it),
// whether the asking user holds it, and, when the client's version stamp
// differed from the row's, the row's fields to send back with the lock.
struct LockOutcome {
  bool locked = false;
  RowLock holder;
  std::optional<std::vector<std::pair<std::u16string, std::u16string>>> freshFields;
};

// A request the store cannot serve (unknown table or column, a filter it
// does not read).
class BadRequest : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A row the table does not hold.
class NotFound : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class ProjectStore {
 public:
  explicit ProjectStore(ConditionScope scope);

  void AddTable(TableSchema schema);
  // The column that names a row's parent row in a tree table (0 or NULL
  // for a root): a filter marked "[Keep_Hierarchical]" then also lists the
  // ancestors of the rows it selects, outside the filter (as does one that
  // "[parent_child_keep_hierarchy]" directly precedes). When such a
  // filter also has a condition on this column, it asks for one level of
  // the tree (the children of the parents it names, as a tree opened level
  // by level does): the level's rows the other conditions select are in
  // the filter, and the level's rows with such a row anywhere below them
  // are listed outside it; nothing above the level is.
  void SetParentColumn(const std::u16string& table, const std::u16string& column);
  // Serves a cross filter (a filter's "[X]" record of the name); the
  // tables are declared. Other cross filters are refused.
  void AddCrossRelation(CrossRelation relation);
  // One row: the key and the named columns (others stay NULL).
  void Insert(const std::u16string& table, long long id,
              const std::vector<std::pair<std::u16string, std::u16string>>& values);
  ListAnswer List(const ListRequest& request);
  // A text search: the rows any of whose text columns holds the pattern
  // (letters in any case; the pattern is plain text, bound), in key order,
  // at most limit of them, with the fields asked for.
  ListAnswer Search(const std::u16string& table, const std::u16string& pattern, const std::u16string& fields,
                    std::optional<long long> limit);
  // Removes a row and its lock.
  void Delete(const std::u16string& table, long long id);
  // Sets one column of a row.
  void Update(const std::u16string& table, long long id, const std::u16string& column, const std::u16string& value);
  bool HasColumn(const std::u16string& table, const std::u16string& column) const;
  bool HasRow(const std::u16string& table, long long id);
  // The id a new row of the table gets: one above the highest.
  long long NextId(const std::u16string& table);
  // A copy of a row under the next id, which it answers; NotFound for a
  // row the table does not hold.
  long long CopyRow(const std::u16string& table, long long id);

  // A client's own statement (the server's RunQuery), run on the store
  // as SQLite reads it: a SELECT, or an UPDATE or DELETE of rows, of the
  // declared tables only (anything else is refused before it runs, as
  // BadRequest). Each column answered with its declared type (a column no
  // table declares counts as text), NULL as an empty text.
  struct StatementAnswer {
    std::vector<std::pair<std::u16string, ColumnType>> columns;
    std::vector<std::vector<std::u16string>> rows;
    long long changed = 0;
  };
  StatementAnswer RunStatement(const std::u16string& sql);

  // Locks. A row is locked by one user at a time; the holder locking it
  // again keeps the lock. NotFound for a row the table does not hold.
  // version: the client's version stamp (nullopt: none sent); fields: the
  // columns to send back when it differs from the row's.
  LockOutcome Lock(const std::u16string& table, long long id, const RowLock& by,
                   const std::optional<std::u16string>& version, const std::vector<std::u16string>& fields);
  // Removes the user's lock of the row; another user's lock stays.
  void Unlock(const std::u16string& table, long long id, const std::u16string& user);
  std::optional<RowLock> LockOf(const std::u16string& table, long long id);

 private:
  struct Where {
    std::u16string text;
    std::vector<SqlValue> params;
    std::u16string orderBy;
    bool hierarchical = false;
    // A hierarchical filter's condition on the parent column, apart.
    std::u16string level;
    std::vector<SqlValue> levelParams;
  };
  const TableSchema& Table(const std::u16string& name) const;
  // The column's own spelling and type; BadRequest for an unknown one.
  std::pair<std::u16string, ColumnType> Column(const TableSchema& table, const std::u16string& name) const;
  Where BuildWhere(const TableSchema& table, const ListRequest& request, std::optional<long long>& limit) const;
  // The condition of a cross filter record: the key among (or, with
  // EXISTS_IN_IDS "N", not among) the rows the relation links to the rows
  // its IN_IDS selects. BadRequest for a relation not served.
  SqlPart CrossCondition(const TableSchema& table, const CFrec& record) const;

  // The ancestors of the rows that are not among them, root first.
  std::vector<long long> AncestorsOf(const TableSchema& table, const std::vector<ListRow>& rows);
  // The tree table's parent column; empty for a table that is no tree.
  std::u16string ParentColumn(const TableSchema& table) const;
  // The row's parent; none for a root (0 or NULL) or a row not there.
  std::optional<long long> ParentOf(const TableSchema& table, long long id);
  // The answer to a hierarchical filter that asks for one tree level.
  ListAnswer ListLevel(const TableSchema& table, const ListRequest& request, const Where& where,
                       std::optional<long long> limit);

  ConditionScope scope_;
  std::vector<TableSchema> tables_;
  std::vector<std::pair<std::u16string, std::u16string>> parentColumns_;
  std::vector<CrossRelation> crossRelations_;
  SqliteDb db_;
};

// An SQL name in double quotes.
std::u16string QuotedName(const std::u16string& name);

}  // namespace qv::gateway
