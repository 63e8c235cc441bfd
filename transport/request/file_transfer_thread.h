#pragma once
// TFileTransferThread: a request that moves a file. An upload sends the
// UTF-8 request text followed by the file's bytes, with
// "X-QV-Content-Length" naming the size of the text part and the signature
// covering that part only. A download answer announces its record part
// with "X-QV-Content-Length": that many bytes hold the framed answer, the
// rest is the file, raw or (with "X-QV-Transfer-Encoding: chunked") in
// chunks ended by an empty one. The file streams to disk as it arrives.
//
// One exchange, never re-sent. A missing file to upload, a download that
// ends before its file is complete, and a file that cannot be written are
// failures kept for the caller, never an empty success. Whatever way the
// thread ends, the component gets back the headers of plain requests and
// loses the upload body.
#include <memory>
#include <string>

#include "transport/request/download_target.h"
#include "transport/request/file_transfer_parameters.h"
#include "transport/request/http_thr.h"
#include "transport/streams/compound_stream.h"

namespace qv::transport {

class TFileTransferThread final : public THttpThr {
 public:
  TFileTransferThread(VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http, TRequestOptions options,
                      const TRequestMetadata& metadata, std::u16string requestText, std::u16string url,
                      const TFileTransferParameters& parameters);
  ~TFileTransferThread() override;

  FileTransferDirection Direction() const { return direction_; }

 protected:
  void Execute() override;
  void InitHttpComponent() override;
  void DataReceived(std::int64_t chunkSize) override;
  void DataAvailable() override;
  void RequestSent() override;

 private:
  void FileDataAvailable(std::string_view chunk, std::int64_t recordSize);
  // The answer is a file answer: a download with a record part announced.
  std::int64_t RecordPartSize() const;
  void CheckDownload(DWORD runError);
  void Fail(const std::exception& failure);

  const FileTransferDirection direction_;
  const std::string localPath_;
  std::unique_ptr<TCompoundStream> compound_;
  std::unique_ptr<TDownloadTarget> target_;
  std::int64_t textPartSize_ = 0;
  std::int64_t bytesTotal_ = 0;
  bool recordPartReceived_ = false;
  bool fileAnswer_ = false;
  bool failed_ = false;
  std::string recordPart_;
};

}  // namespace qv::transport
