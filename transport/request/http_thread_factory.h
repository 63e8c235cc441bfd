#pragma once
// How a server-link object makes the thread of a request: the plain
// request thread, or a file transfer made from its parameters. The thread
// is started before it is handed out.
#include <memory>
#include <string>

#include "transport/request/file_transfer_parameters.h"
#include "transport/request/http_thr.h"

namespace qv::transport {

class THTTPThreadFactory {
 public:
  virtual ~THTTPThreadFactory() = default;
  // Raises when the thread cannot be made (a time-out name that is not
  // registered); nothing is sent then.
  virtual std::shared_ptr<THttpThr> CreateThread(VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http,
                                                 TRequestOptions options, const TRequestMetadata& metadata,
                                                 std::u16string requestText, std::u16string url);
};

class TFileTransferThreadFactory final : public THTTPThreadFactory {
 public:
  explicit TFileTransferThreadFactory(TFileTransferParameters parameters) : parameters_(std::move(parameters)) {}
  std::shared_ptr<THttpThr> CreateThread(VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http,
                                         TRequestOptions options, const TRequestMetadata& metadata,
                                         std::u16string requestText, std::u16string url) override;

 private:
  TFileTransferParameters parameters_;
};

}  // namespace qv::transport
