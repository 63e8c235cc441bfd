#include "client/core/csv/csv_row_reader.h"

namespace qv::csv {

int ReadCsvChar(std::FILE* file) {
  const int c = std::getc(file);
  if (c != '\r') return c;
  const int next = std::getc(file);
  if (next == '\n') return '\n';
  if (next != EOF) std::ungetc(next, file);
  return c;
}

bool ReadCsvRow(std::FILE* file, std::vector<std::string>& fields) {
  bool quoted = false;
  std::string field;
  int previous = EOF;
  std::size_t count = 0;
  auto finish = [&] {
    // The closing quote was stored when it switched quoting off; a quote
    // still open at the end of the file stored nothing.
    if (previous == '"' && !quoted) field.pop_back();
    fields.push_back(std::move(field));
    field.clear();
    previous = EOF;
    ++count;
  };
  for (;;) {
    const int c = ReadCsvChar(file);
    if (c == EOF) {
      // Also at the end of the file, so that a last row without its line
      // break reads the same as one with it.
      finish();
      break;
    }
    if (c == '"') {
      if (quoted) field += '"';
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      finish();
      continue;
    } else if (!quoted && c == '\n') {
      finish();
      break;
    } else {
      field += static_cast<char>(c);
    }
    previous = c;
  }
  return !(count == 1 && fields.back().empty());
}

std::string ReadCsvHeaderLine(std::FILE* file) {
  std::string line;
  bool quoted = false;
  for (int c = ReadCsvChar(file); c != EOF; c = ReadCsvChar(file)) {
    if (c == '\n' && !quoted) break;
    if (c == '"') quoted = !quoted;
    line += static_cast<char>(c);
  }
  return line;
}

std::string EncodeCsvValue(const std::string& value) {
  std::string encoded = "\"";
  for (char c : value) {
    if (c == '"') encoded += '"';
    encoded += c;
  }
  encoded += '"';
  return encoded;
}

}  // namespace qv::csv
