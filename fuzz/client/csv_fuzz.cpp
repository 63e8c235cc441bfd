// Reads arbitrary bytes as a comma-separated file: every row read must be
// written and read back to the same fields, and reading must end.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/csv/csv_resource.h"
#include "client/core/csv/csv_row_reader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The rows of a text, read as the resource reads a file after its header.
std::vector<std::vector<std::string>> Rows(std::string text, bool& ended) {
  std::vector<std::vector<std::string>> rows;
  ended = true;
  if (text.empty()) return rows;
  FILE* file = fmemopen(text.data(), text.size(), "rb");
  if (!file) return rows;
  std::vector<std::string> fields;
  std::size_t guard = text.size() + 2;  // every row consumes at least one character
  while (qv::csv::ReadCsvRow(file, fields)) {
    rows.push_back(fields);
    fields.clear();
    if (--guard == 0) {
      ended = false;
      break;
    }
  }
  fclose(file);
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bool ended = false;
  const auto rows = Rows(std::string(reinterpret_cast<const char*>(data), size), ended);
  Check(ended);
  for (const auto& row : rows) {
    std::string line;
    for (const std::string& value : row) {
      if (!line.empty()) line += ',';
      line += CCSVResource::EncodeToCsv(value);
    }
    std::string text;
    for (char c : line + "\n") {
      if (c == '\n') text += '\r';
      text += c;
    }
    bool again = false;
    const auto back = Rows(text, again);
    Check(again && back.size() == 1 && back[0] == row);
  }
  return 0;
}
