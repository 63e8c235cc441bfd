#pragma once
// Reading the rows of a comma-separated file from a C stream. The files
// come from Windows hosts: a CR LF pair is one line break wherever it
// stands, a lone CR is an ordinary character.
#include <cstdio>
#include <string>
#include <vector>

namespace qv::csv {

// The next character, CR LF read as LF; EOF at the end.
int ReadCsvChar(std::FILE* file);

// One logical line: a double quote toggles quoting, a comma outside quotes
// ends a field, a line break outside quotes ends the line; a field that
// ends right after a double quote loses that closing quote. Fields are
// appended (also when the answer is false). False when the row is one
// empty field: an empty line or the end of the file.
bool ReadCsvRow(std::FILE* file, std::vector<std::string>& fields);

// The first line as it stands (quotes kept, no line break).
std::string ReadCsvHeaderLine(std::FILE* file);

// The value in double quotes with every double quote doubled.
std::string EncodeCsvValue(const std::string& value);

}  // namespace qv::csv
