/*
 * Moves rows between a C stream and lists of 8-bit texts, leaving the parsing and quoting rules to
 * the row reader's functions. One object holds at most one stream, either for reading or for
 * writing, and opening another closes the first. Writes are buffered, so a failure may show at a
 * row or only in Close. A writer should therefore call Close itself: the destructor closes the
 * stream without reporting anything.
 */
#include "client/core/csv/csv_resource.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "client/core/csv/csv_row_reader.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/text/message_format.h"
#include "client/core/text/string_table.h"
#include "client/core/xmlset/gen_exception.h"
#include "platform/text/utf.h"

namespace {

constexpr UINT kCannotOpenFileMessage = 130;
constexpr LONG kCannotOpenFileCode = 16389;
constexpr UINT kWriteFailedMessage = 298;
constexpr char kVersionLine[] = "Version 1.0";
constexpr char kNoVersion[] = "No version specified";

// The file error of the resource, with the system's reason.
[[noreturn]] void ThrowWriteFailure(int error) {
  // EIO stands in when errno was left at 0, so the message still carries a reason.
  std::u16string text(qv::core::LoadStringResource(kWriteFailedMessage));
  text += qv::text::Utf8ToUtf16(std::strerror(error != 0 ? error : EIO));
  throw CGenException(kCannotOpenFileCode, text);
}

}  // namespace

bool CCSVResource::OpenForRead(const std::string& path) {
  // Throws if an earlier file being written cannot be completed; the new path is then not touched.
  Close();
  writing_ = false;
  path_ = path;
  // Binary: line breaks are CR LF on every system, and the reader folds them.
  file_.reset(std::fopen(path.c_str(), "rb"));
  // A folder opens for reading here, but holds no rows: it is no resource.
  struct stat status {};
  if (file_ && (fstat(fileno(file_.get()), &status) != 0 || S_ISDIR(status.st_mode))) file_.reset();
  if (!file_) return false;
  const std::string first = qv::csv::ReadCsvHeaderLine(file_.get());
  if (first.rfind("Version", 0) == 0) {
    version_ = first;
  } else {
    version_ = kNoVersion;
    // The probe has consumed a line that is data, so reading must start over or the header row
    // would be lost.
    std::rewind(file_.get());
  }
  return true;
}

void CCSVResource::OpenForWrite(const std::string& path) {
  Close();
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) {
    const std::u16string text = qv::core::FormatMessageText(qv::core::LoadStringResource(kCannotOpenFileMessage),
                                                            {qv::text::Utf8ToUtf16(path)});
    throw CGenException(kCannotOpenFileCode, text);
  }
  writing_ = true;
  std::fputs(kVersionLine, file_.get());
  std::fputs("\r\n", file_.get());
}

void CCSVResource::Close() {
  // Ownership is given up before fclose, so the throw below cannot lead to a second close of the
  // same stream.
  std::FILE* file = file_.release();
  if (!file) return;
  const bool writing = std::exchange(writing_, false);
  // What is still buffered reaches the disk only here: a full disk shows
  // at the latest now.
  errno = 0;
  // A failed close matters only after writing, when rows may be missing from the disk.
  if (std::fclose(file) != 0 && writing) ThrowWriteFailure(errno);
}

bool CCSVResource::ReadDataRow(std::vector<std::string>& fields) {
  CLogRecord record("CCSVResource::ReadDataRow", true, true, true, this, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  return ReadAndParseLineFromFile(fields);
}

bool CCSVResource::ReadAndParseLineFromFile(std::vector<std::string>& fields) {
  CLogRecord record("CCSVResource::ReadAndParseLineFromFile", true, true, true, this, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  if (!file_) return false;
  const bool read = qv::csv::ReadCsvRow(file_.get(), fields);
  if (read) record.AddMsg(u"Exit \n");
  return read;
}

void CCSVResource::WriteDataRow(const std::vector<std::string>& values) {
  if (values.empty() || !file_) return;
  std::vector<std::string> encoded;
  encoded.reserve(values.size());
  for (const std::string& value : values) encoded.push_back(EncodeToCsv(value));
  std::string line;
  for (const std::string& value : encoded) {
    // An empty line means no value was added yet: even an empty value is encoded as two quotes, so
    // "" and b give "","b" with the comma in place.
    if (!line.empty()) line += ',';
    line += value;
  }
  line += '\n';
  // Line breaks inside values too, as a text-mode stream on the hosts'
  // system writes them.
  std::string text;
  // A CR already in a value stays, so CR LF becomes CR CR LF. ReadCsvChar returns the first CR
  // alone and folds the rest to LF, which gives the value back as it was.
  for (char c : line) {
    if (c == '\n') text += '\r';
    text += c;
  }
  if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) ThrowWriteFailure(errno);
}

std::string CCSVResource::EncodeToCsv(const std::string& value) {
  CLogRecord record("CCSVResource::EncodeToCsv", true, true, true, nullptr, g_pLogMQ);
  record.AddMsg(u"Entered \n");
  std::string encoded = qv::csv::EncodeCsvValue(value);
  record.AddMsg(u"Exit \n");
  return encoded;
}
