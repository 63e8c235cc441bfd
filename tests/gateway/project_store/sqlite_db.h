#pragma once
// A small wrapper over an SQLite database: statements are prepared from
// text and take every value as a bound parameter.
#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace qv::gateway {

// A bound value: NULL, a number or a text.
using SqlValue = std::variant<std::monostate, long long, std::u16string>;

// A failure of SQLite, with its message.
class SqlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqliteDb {
 public:
  // A new database in memory.
  SqliteDb();
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs a statement; its rows, each column as text (nullopt for NULL).
  using Row = std::vector<std::optional<std::u16string>>;
  std::vector<Row> Run(const std::u16string& sql, const std::vector<SqlValue>& params = {});

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace qv::gateway
