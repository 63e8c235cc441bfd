/*
 * Builds the request for a query answered through a local file, creates that file and turns its
 * content into an answer or a failure. Create must succeed before the path can be handed to the
 * transfer; ReadResultFile then takes in the whole file and passes its text to ParseResultText.
 * Both readers return false with the failure filled in, and the answer is to be used only after
 * true.
 */
#include "client/framework/command/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "platform/automation/winerror.h"
#include "platform/files/descriptor.h"
#include "platform/files/temp_files.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kGeneralError = 1002;
constexpr LONG kFileSystemError = 1069;
constexpr LONG kPathNotFound = 1070;

// Returns false so that a reader can fill in the failure and leave in one statement.
bool Fail(ResultFileFailure& failure, LONG code, std::u16string_view text) {
  failure.Code = code;
  failure.Text = CBstr(text);
  return false;
}

}  // namespace

CBstr StatementRequest(const CBstr& statement, LONG limit) {
  CFrec request;
  request.Add(u"QUERY", statement);
  request.AddLong(u"LIMIT", limit);
  return request.WriteText();
}

PrivateResultFile::~PrivateResultFile() = default;

// The folder comes first because the file is made inside it. Either step failing is reported as
// access denied, and path_ is set only once both have succeeded.
HRESULT PrivateResultFile::Create() {
  if (!folder_.Create()) return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  const std::optional<std::string> file = qv::sys::CreateTempFile(folder_.Path() + "/", "QvZ");
  if (!file) return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  path_ = CBstr(qv::text::Utf8ToUtf16(*file));
  return S_OK;
}

bool ReadResultFile(const CBstr& path, ResultFileAnswer& answer, ResultFileFailure& failure) {
  const std::string native = qv::text::Utf16ToUtf8(path.View());
  const qv::sys::Descriptor file(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Fail(failure, kPathNotFound, u"Can not open result file");
  struct stat info {};
  // The size read below means something for a regular file; for a pipe or a device it would not
  // tell how much to read.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return Fail(failure, kFileSystemError, qv::core::ErrorCodeMessage(kFileSystemError));
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    // A signal interrupted the read before it delivered a byte, so it is tried again.
    if (got < 0 && errno == EINTR) continue;
    // Zero here means the file ended before the size fstat gave: with 100 bytes expected and 60
    // read, the call fails rather than parsing part of a record.
    if (got <= 0) return Fail(failure, kFileSystemError, u"Can not read content of result file");
    done += static_cast<std::size_t>(got);
  }
  return ParseResultText(CBstr(qv::text::Utf8ToUtf16(bytes)), answer, failure);
}

bool ParseResultText(const CBstr& text, ResultFileAnswer& answer, ResultFileFailure& failure) {
  CFrec record(text);
  if (record.ReadRecord() != 1) return Fail(failure, kGeneralError, u"Returned result is not valid FREC");
  // The server's error is looked for first and passed on with its own code, so FIELDS and DATA are
  // not read beside it.
  if (record.Exists(u"ERROR_MSG")) return Fail(failure, record.GetLong(u"ERROR_CODE"), record.Get(u"ERROR_MSG").View());
  answer.Fields = record.Get(u"FIELDS");
  answer.Data = record.Get(u"DATA");
  answer.TruncationStatus = record.Exists(u"EXEC_QUERY_STATUS") ? record.GetLong(u"EXEC_QUERY_STATUS") : -1;
  return true;
}
