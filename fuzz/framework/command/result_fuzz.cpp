// Reads arbitrary UTF-8 as the text of a query's result file, loads what it
// answers into a table and reads every field of every row, checking that
// each row keeps one change flag per column and that a column's name finds
// that column or a later one of the same name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/records/frec.h"
#include "client/framework/command/result_file.h"
#include "client/framework/command/sql_table.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ResultFileAnswer answer;
  ResultFileFailure failure;
  if (!ParseResultText(CBstr(qv::text::Utf8ToUtf16(bytes)), answer, failure)) {
    Check(answer.Fields.IsEmpty() && answer.Data.IsEmpty());
    return 0;
  }
  CSqlTable table;
  table.Load(answer.Fields, answer.Data);
  for (LONG column = 0; column < table.ColumnCount(); ++column) {
    Check(table.ColumnOf(table.Column(column).Name) >= column);
  }
  for (LONG row = 0; row < table.RowCount(); ++row) {
    Check(table.Row(row).Changed.size() == static_cast<std::size_t>(table.ColumnCount()));
    CFrec record(table.Row(row).Text);
    Check(record.ReadRecord() == 1);
    for (LONG column = 0; column < table.ColumnCount(); ++column) record.GetValueAt(column);
  }
  return 0;
}
