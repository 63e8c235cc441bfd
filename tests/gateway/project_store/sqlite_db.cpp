#include "tests/gateway/project_store/sqlite_db.h"

#include <memory>

namespace qv::gateway {
namespace {

std::string Message(sqlite3* db) { return sqlite3_errmsg(db); }

struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

SqliteDb::SqliteDb() {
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
  if (!statement) return {};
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
      if (sqlite3_column_type(raw, column) == SQLITE_NULL) {
        row.emplace_back();
        continue;
      }
      const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(raw, column));
      const int bytes = sqlite3_column_bytes16(raw, column);
      row.emplace_back(std::u16string(text, static_cast<std::size_t>(bytes) / sizeof(char16_t)));
    }
    rows.push_back(std::move(row));
  }
}

}  // namespace qv::gateway
