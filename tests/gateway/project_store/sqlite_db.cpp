/*
 * Runs SQL on an in-memory SQLite database and returns the rows as UTF-16 text. Run is for
 * statements whose values arrive as bound parameters; RunGuarded takes a whole statement of
 * outside text and puts an authorizer on the connection while it works. The authorizer asks the
 * caller's table check and leaves its reason in a Guard, which RunGuarded reports in place of
 * SQLite's own message. SQLite failures in either leave as SqlError.
 */
#include "tests/gateway/project_store/sqlite_db.h"

#include <cctype>
#include <memory>
#include <string_view>

namespace qv::gateway {
namespace {

std::string Message(sqlite3* db) { return sqlite3_errmsg(db); }

struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

SqliteDb::SqliteDb() {
  // A failed open can still hand back a handle, and the destructor does not run when the
  // constructor throws, so the handle is closed here, after its message was copied.
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) {
    const std::string message = db_ ? Message(db_) : "out of memory";
    sqlite3_close(db_);
    throw SqlError(message);
  }
}

SqliteDb::~SqliteDb() { sqlite3_close(db_); }

std::vector<SqliteDb::Row> SqliteDb::Run(const std::u16string& sql, const std::vector<SqlValue>& params) {
  sqlite3_stmt* raw = nullptr;
  const void* tail = nullptr;
  if (sqlite3_prepare16_v2(db_, sql.c_str(), static_cast<int>(sql.size() * sizeof(char16_t)), &raw, &tail) !=
      SQLITE_OK) {
    throw SqlError(Message(db_));
  }
  std::unique_ptr<sqlite3_stmt, Finalize> statement(raw);
  // Blank text or a bare comment prepares without error into no statement; here that means no
  // rows, while RunGuarded refuses it.
  if (!statement) return {};
  // SQLite reads a parameter left unbound as NULL, so a short list would change the result without
  // an error.
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(raw)) throw SqlError("parameter count");
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int position = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    const SqlValue& value = params[i];
    if (value.kind == SqlValue::Kind::kNumber) {
      rc = sqlite3_bind_int64(raw, position, value.number);
    } else if (value.kind == SqlValue::Kind::kText) {
      rc = sqlite3_bind_text16(raw, position, value.text.c_str(),
                               static_cast<int>(value.text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    } else {
      rc = sqlite3_bind_null(raw, position);
    }
    if (rc != SQLITE_OK) throw SqlError(Message(db_));
  }
  std::vector<Row> rows;
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return rows;
    if (rc != SQLITE_ROW) throw SqlError(Message(db_));
    Row row;
    for (int column = 0; column < sqlite3_column_count(raw); ++column) {
      // The type is asked before the text, since reading the text may convert the value and leave
      // the type undefined. NULL stays apart from an empty text.
      if (sqlite3_column_type(raw, column) == SQLITE_NULL) {
        row.emplace_back();
        continue;
      }
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(raw, column));
      // Asked after the text, so it is the size of the UTF-16 form: 6 bytes make 3 units.
      const int bytes = sqlite3_column_bytes16(raw, column);
      row.emplace_back(std::u16string(text, static_cast<std::size_t>(bytes) / sizeof(char16_t)));
    }
    rows.push_back(std::move(row));
  }
}

}  // namespace qv::gateway

namespace qv::gateway {
namespace {

// The functions a client's query may call: those a server's dialect
// shares with SQLite and that touch nothing but their arguments.
bool FunctionAllowed(std::string_view name) {
  static const char* const kAllowed[] = {"count", "min", "max",   "sum",    "avg",  "upper", "lower",
                                         "length", "abs", "substr", "coalesce", "ifnull", "trim"};
  for (const char* allowed : kAllowed) {
    // Equal length is required first, so that sum does not match a longer name and the loop stays
    // inside both strings.
    if (name.size() != std::char_traits<char>::length(allowed)) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))) == allowed[i];
    }
    if (same) return true;
  }
  return false;
}

struct Guard {
  const std::function<bool(const std::u16string&)>* tableAllowed;
  std::string refused;
};

std::u16string Wide(const char* text) {
  std::u16string wide;
  for (const char* c = text ? text : ""; *c; ++c) wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return wide;
}

// SQLite calls this while it compiles a statement, and SQLITE_DENY makes the preparation fail
// before a row is touched. For reads, updates and deletes the table name is in first; for
// functions the name is in second.
int Authorize(void* data, int action, const char* first, const char* second, const char*, const char*) {
  auto* guard = static_cast<Guard*>(data);
  const auto table = [&](const char* name) {
    if ((*guard->tableAllowed)(Wide(name))) return SQLITE_OK;
    guard->refused = std::string("no such table: ") + (name ? name : "");
    return SQLITE_DENY;
  };
  switch (action) {
    case SQLITE_SELECT:
      return SQLITE_OK;
    case SQLITE_READ:
      return table(first);
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      return table(first);
    case SQLITE_FUNCTION:
      if (second && FunctionAllowed(second)) return SQLITE_OK;
      guard->refused = std::string("function not allowed: ") + (second ? second : "");
      return SQLITE_DENY;
    default:
      guard->refused = "statement not allowed";
      return SQLITE_DENY;
  }
}

}  // namespace

SqliteDb::Outcome SqliteDb::RunGuarded(const std::u16string& sql,
                                       const std::function<bool(const std::u16string&)>& tableAllowed) {
  Guard guard{&tableAllowed, {}};
  sqlite3_set_authorizer(db_, &Authorize, &guard);
  // Takes the authorizer off on every way out, throws included: it points to the local guard, and
  // later calls of Run share the connection.
  struct Unset {
    sqlite3* db;
    ~Unset() { sqlite3_set_authorizer(db, nullptr, nullptr); }
  } unset{db_};
  sqlite3_stmt* raw = nullptr;
  const void* tail = nullptr;
  const int prepared =
      sqlite3_prepare16_v2(db_, sql.c_str(), static_cast<int>(sql.size() * sizeof(char16_t)), &raw, &tail);
  std::unique_ptr<sqlite3_stmt, Finalize> statement(raw);
  if (prepared != SQLITE_OK) throw SqlError(guard.refused.empty() ? Message(db_) : guard.refused);
  if (!statement) throw SqlError("empty statement");
  // A second statement after the first is never run.
  for (const char16_t* rest = static_cast<const char16_t*>(tail); rest && *rest; ++rest) {
    // Blanks and semicolons may follow. In "SELECT 1; DELETE FROM BUG" the D throws, and as this
    // comes before the first step, neither statement has run.
    if (*rest != u' ' && *rest != u'\t' && *rest != u'\r' && *rest != u'\n' && *rest != u';')
      throw SqlError("more than one statement");
  }
  Outcome outcome;
  for (int column = 0; column < sqlite3_column_count(raw); ++column) {
    const auto* name = static_cast<const char16_t*>(sqlite3_column_name16(raw, column));
    outcome.columns.emplace_back(name ? name : u"");
  }
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw SqlError(Message(db_));
    Row row;
    for (int column = 0; column < sqlite3_column_count(raw); ++column) {
      if (sqlite3_column_type(raw, column) == SQLITE_NULL) {
        row.emplace_back();
        continue;
      }
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(raw, column));
      const int bytes = sqlite3_column_bytes16(raw, column);
      row.emplace_back(std::u16string(text, static_cast<std::size_t>(bytes) / sizeof(char16_t)));
    }
    outcome.rows.push_back(std::move(row));
  }
  // sqlite3_changes keeps the count of the last change, so after a SELECT it would report an older
  // statement's rows.
  outcome.changed = sqlite3_stmt_readonly(raw) ? 0 : sqlite3_changes(db_);
  return outcome;
}

}  // namespace qv::gateway
