#pragma once
// A small wrapper over an SQLite database: statements are prepared from
// text and take every value as a bound parameter.
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv::gateway {

// A bound value: NULL, a number or a text.
struct SqlValue {
  enum class Kind { kNull, kNumber, kText };
  SqlValue() = default;
  SqlValue(long long value) : kind(Kind::kNumber), number(value) {}  // NOLINT: a value binds as itself
  SqlValue(std::u16string value) : kind(Kind::kText), text(std::move(value)) {}  // NOLINT
  Kind kind = Kind::kNull;
  long long number = 0;
  std::u16string text;
};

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

  // One statement of outside text, as a server runs a client's query:
  // every table it reads or changes must pass `tableAllowed` (an
  // authorizer refuses the statement before it runs), it may only read
  // (SELECT) or change rows (UPDATE, DELETE), and text after it is
  // refused. The column names, the rows and the rows changed.
  struct Outcome {
    std::vector<std::u16string> columns;
    std::vector<Row> rows;
    long long changed = 0;
  };
  Outcome RunGuarded(const std::u16string& sql, const std::function<bool(const std::u16string&)>& tableAllowed);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace qv::gateway
