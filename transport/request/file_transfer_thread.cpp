/*
 * Moves one file to or from the server within a single HTTP exchange. An upload sends the request
 * text and the file as one body. A download's answer is a record part, parsed like an ordinary
 * answer, followed by the file's bytes; DataAvailable splits the two chunk by chunk and writes the
 * file through target_. Failures met on the way go to Fail, which keeps them for the caller and
 * makes later chunks be refused. After Run, CheckDownload decides whether the file is whole, and
 * only then is the target replaced.
 */
#include "transport/request/file_transfer_thread.h"

#include <charconv>

#include "platform/automation/winerror.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "transport/errors/transport_errors.h"
#include "transport/http/adv_win_http.h"
#include "transport/http/http_log.h"
#include "transport/request/header_list.h"
#include "transport/streams/file_stream.h"
#include "transport/streams/stream_error.h"

namespace qv::transport {
namespace {

// A request body held in memory, read once into the upload.
class TextPartStream final : public TStream {
 public:
  explicit TextPartStream(std::string bytes) : bytes_(std::move(bytes)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    std::int64_t base = origin == SeekOrigin::kCurrent ? Position() : origin == SeekOrigin::kEnd ? Size() : 0;
    // Kept within the text: from position 8 of 10 bytes, a move of +5 ends at 10. Read relies on
    // this, as its unsigned subtraction would wrap for a position past the end.
    const std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, Size());
    position_ = static_cast<std::size_t>(target);
    return target;
  }
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = std::min(count, bytes_.size() - position_);
    bytes_.copy(static_cast<char*>(buffer), n, position_);
    position_ += n;
    return n;
  }
  std::size_t Write(const void*, std::size_t) override { throw EStreamError("Can't write to a read-only stream."); }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace

TFileTransferThread::TFileTransferThread(VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http,
                                         TRequestOptions options, const TRequestMetadata& metadata,
                                         std::u16string requestText, std::u16string url,
                                         const TFileTransferParameters& parameters)
    : THttpThr("TFileTransferThread", std::move(client), std::move(http), options, metadata, std::move(requestText),
               std::move(url)),
      direction_(parameters.Direction),
      localPath_(parameters.LocalFilePath) {
  statistics_->TimeBased = false;
}

// Called here because the thread uses members of this class, which no longer exist when the base's
// destructor runs.
TFileTransferThread::~TFileTransferThread() { Finish(); }

// Turns each failure into an EOleException, so the caller meets one type. A system error keeps its
// own code, a file that cannot be opened becomes 0x80070002 (file not found), and the rest become
// E_FAIL.
void TFileTransferThread::Fail(const std::exception& failure) {
  failed_ = true;
  LogError(u"TFileTransferThread failed: " + LogText(failure.what()));
  if (const auto* ole = dynamic_cast<const EOleSysError*>(&failure)) {
    KeepException(std::make_exception_ptr(EOleException(ole->what(), ole->ErrorCode())));
  } else if (dynamic_cast<const EFOpenError*>(&failure) != nullptr) {
    KeepException(std::make_exception_ptr(
        EOleException(failure.what(), HRESULT_FROM_WIN32(static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND)))));
  } else {
    KeepException(std::make_exception_ptr(EOleException(failure.what(), E_FAIL)));
  }
}

void TFileTransferThread::InitHttpComponent() {
  THttpThr::InitHttpComponent();
  TAdvWinHttp& http = *http_;
  http.SetMethod(post_ ? u"POST" : u"GET");
  statistics_->Reset();
  statistics_->Direction = direction_ == FileTransferDirection::kUpload ? TransferDirection::kUpload
                                                                        : TransferDirection::kDownload;
  if (direction_ == FileTransferDirection::kUpload) {
    std::string body = qv::text::Utf16ToUtf8(requestText_);
    // Counted in UTF-8 bytes, not characters: "é" is one UTF-16 unit but two bytes. The header set
    // below carries this number, which marks where the text ends and the file begins.
    textPartSize_ = static_cast<std::int64_t>(body.size());
    auto compound = std::make_unique<TCompoundStream>();
    compound->Add(std::make_unique<TextPartStream>(std::move(body)));
    // A file that is not there fails the request; it is never sent as an
    // empty upload.
    compound->Add(std::make_unique<TFileStream>(localPath_, TFileStream::Mode::kOpenRead));
    bytesTotal_ = compound->Size();
    statistics_->UpdateTraffic(TransferDirection::kUpload, bytesTotal_, 0);
    // Detached first because the assignment below frees the previous compound stream, which the
    // component may still point to.
    http.SetUploadStream(nullptr);
    compound_ = std::move(compound);
    http.SetUploadStream(compound_.get());
    SetHeader(http.RequestHeaders(), u"X-QV-Content-Length", qv::text::Utf8ToUtf16(std::to_string(textPartSize_)));
    SetHeader(http.RequestHeaders(), u"Content-Type", u"application/octet-stream");
  } else {
    bytesTotal_ = 100;
    statistics_->BytesTotal = bytesTotal_;
  }
}

void TFileTransferThread::Execute() {
  reader_.SetSize(0);
  reader_.Clear();
  recordPartReceived_ = false;
  DWORD runError = 0;
  // The component may be the object's: whatever way this thread leaves, the
  // next request must not carry the upload's headers or body.
  struct Restore {
    TFileTransferThread& thread;
    ~Restore() {
      TAdvWinHttp& http = *thread.http_;
      // The stream belongs to this thread while the component may outlive it, so the pointer must
      // not stay behind.
      http.SetUploadStream(nullptr);
      DeleteHeader(http.RequestHeaders(), u"X-QV-Content-Length");
      SetHeader(http.RequestHeaders(), u"Content-Type", u"text/html; charset=UTF-8");
    }
  } restore{*this};
  try {
    InitHttpComponent();
    statistics_->UpdateTraffic(statistics_->Direction, bytesTotal_, 0);
    inProgress_ = true;
    runError = Run();
    if (direction_ == FileTransferDirection::kDownload) CheckDownload(runError);
  } catch (const std::exception& failure) {
    // A failure already kept by Fail is the first cause; a later exception must not replace it.
    if (!failed_) Fail(failure);
  }
  // A file that was not committed goes now, not when the thread is freed.
  target_.reset();
  Log(u"TFileTransferThread.Execute finished.");
}

void TFileTransferThread::CheckDownload(DWORD runError) {
  // An answer that came without a record part was handled by the base as an ordinary one, so there
  // is no file to check.
  if (failed_ || !fileAnswer_) return;
  if (!recordPartReceived_) {
    Fail(EInvalidResponseError("The answer ended before its record part was complete"));
    return;
  }
  TChunkedFileWriteStream& stream = target_->Stream();
  // A chunked file is judged by its end chunk alone, because FileDataAvailable itself stops the
  // reading there and Run's result then says nothing about completeness. Without chunks, only a
  // run that ended without error or termination shows that the file is whole.
  const bool complete = stream.Chunked() ? stream.Finished() : runError == 0 && !terminated_;
  if (!complete) {
    Fail(EInvalidResponseError("The download of \"" + localPath_ + "\" ended before the whole file was received"));
    return;
  }
  // Read before Commit, which frees the object `stream` refers to.
  const std::int64_t fileBytes = stream.FileBytes();
  target_->Commit();
  Log(u"TFileTransferThread.FileDataAvailable - received total of " + LogNumber(fileBytes) + u" bytes");
}

std::int64_t TFileTransferThread::RecordPartSize() const {
  if (direction_ != FileTransferDirection::kDownload) return 0;
  return HeaderNumber(http_->ResponseHeaders(), u"X-QV-Content-Length");
}

void TFileTransferThread::DataReceived(std::int64_t chunkSize) {
  if (direction_ == FileTransferDirection::kDownload)
    statistics_->UpdateTraffic(TransferDirection::kDownload, AnnouncedLength(), chunkSize);
}

void TFileTransferThread::DataAvailable() {
  if (failed_) {
    http_->StopReading();
    return;
  }
  const std::int64_t recordSize = RecordPartSize();
  // Uploads give 0 here, as may a download's answer that carries no file; both take the base's
  // path for ordinary answers.
  if (recordSize <= 0) {
    THttpThr::DataAvailable();
    return;
  }
  TAdvWinHttp& http = *http_;
  const std::int64_t size = http.NewestChunkSize();
  const std::string_view chunk =
      http.ResponseStream().BytesFrom(http.NewestChunkPosition()).substr(0, static_cast<std::size_t>(size));
  try {
    FileDataAvailable(chunk, recordSize);
  } catch (const std::exception& failure) {
    // Kept instead of passed on, so that the exception does not travel through the component that
    // is reading the answer.
    Fail(failure);
    http.StopReading();
  }
  // Emptied after each chunk so that a large file does not pile up in memory. It must come last,
  // since `chunk` is a view into this stream.
  http.ResponseStream().Clear();
}

void TFileTransferThread::FileDataAvailable(std::string_view chunk, std::int64_t recordSize) {
  fileAnswer_ = true;
  if (!target_) target_ = std::make_unique<TDownloadTarget>(localPath_);
  // Opens the part file with the first chunk, even if that holds only record bytes, so a path that
  // cannot be written fails early.
  TChunkedFileWriteStream& stream = target_->Stream();
  stream.SetChunked(qv::text::EqualsNoCase(HeaderValue(http_->ResponseHeaders(), u"X-QV-Transfer-Encoding"), u"chunked"));

  std::string_view rest = chunk;
  if (!recordPartReceived_) {
    // The record part may span chunks, and one chunk may hold the end of it and the start of the
    // file. With a record of 300 bytes and chunks of 200 and 250, the first goes wholly to the
    // record; the second gives it 100 and the file 150.
    const std::size_t missing = static_cast<std::size_t>(recordSize) - recordPart_.size();
    const std::string_view take = rest.substr(0, missing);
    recordPart_.append(take);
    KeepReceived(take);
    rest.remove_prefix(take.size());
    if (static_cast<std::int64_t>(recordPart_.size()) == recordSize) {
      recordPartReceived_ = true;
      SetAnswerBytes(recordPart_);
      Log(u"TFileTransferThread Response: " + LogText(recordPart_.substr(0, kReceivedTextLimit)));
      reader_.Append(recordPart_);
      ParsePacket();
      recordPart_.clear();
      recordPart_.shrink_to_fit();
    }
  }
  if (!rest.empty() && stream.Write(rest.data(), rest.size()) < rest.size())
    Log(u"TFileTransferThread.FileDataAvailable - bytes after the end chunk were dropped");
  statistics_->UpdateTraffic(TransferDirection::kDownload, AnnouncedLength(), static_cast<std::int64_t>(chunk.size()));
  // The end chunk completes the answer even if the connection stays open, so the exchange is
  // marked as final here and reading stops.
  if (stream.Chunked() && stream.Finished()) {
    reader_.SetKind(PacketKind::kFinal);
    inProgress_ = false;
    http_->StopReading();
  }
}

void TFileTransferThread::RequestSent() {
  THttpThr::RequestSent();
  statistics_->UpdateTraffic(TransferDirection::kUpload, bytesTotal_, http_->BytesSent());
}

}  // namespace qv::transport
