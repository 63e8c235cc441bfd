#pragma once
// The gateway's side of SQL: the answers of RunQuery and of
// GetQueryResultByStream (whose answer travels as the file part), built
// from tables a test writes as data, and a script that answers RunQuery by
// statement text.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/gateway/lib/answer.h"
#include "tests/gateway/lib/call.h"
#include "tests/gateway/lib/exchange.h"

namespace qv::gateway {

struct QueryColumn {
  std::u16string name;
  long type = 0;
  long size = 0;
};

struct QueryTable {
  std::vector<QueryColumn> columns;
  std::vector<std::vector<std::u16string>> rows;
};

// One record text of name and value pairs, every value but an empty one
// length-prefixed.
std::u16string RecordOf(const std::vector<std::pair<std::u16string, std::u16string>>& items);
// The column descriptions and the rows as the server writes them.
std::u16string ColumnsText(const QueryTable& table);
std::u16string RowsText(const QueryTable& table);

// RunQuery's answer: actual count, rows affected, columns, rows.
Answer RunQueryAnswer(const QueryTable& table, long rowsAffected = 0);
// GetQueryResultByStream's answer: the result record as the file part.
Exchange QueryResultFile(const QueryTable& table, std::optional<long> truncationStatus = std::nullopt);
Exchange QueryResultFileOfText(std::string utf8);

// RunQuery by statement: a statement the script does not hold fails with
// the server's "unknown statement" error (code 1002). Every request is
// kept for the test to look at.
class QueryScript {
 public:
  struct Seen {
    std::u16string statement;
    long long maxRecords = 0;
    // The wire text of the BLOB switch, as sent.
    std::u16string withBlob;
    std::u16string params;
  };

  void Answer(std::u16string statement, QueryTable table, long rowsAffected = 0);
  Reply Handle(const Call& call);
  std::vector<Seen> Requests() const;

 private:
  mutable std::mutex lock_;
  std::map<std::u16string, std::pair<QueryTable, long>> answers_;
  std::vector<Seen> seen_;
};

}  // namespace qv::gateway
