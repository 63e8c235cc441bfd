/*
 * Creates the thread object of a request, starts it on the client's worker and returns it with
 * shared ownership. Both factories take the same steps and differ in the class they build; the
 * file transfer also gets the factory's stored parameters.
 */
#include "transport/request/http_thread_factory.h"

#include "transport/request/file_transfer_thread.h"

namespace qv::transport {

std::shared_ptr<THttpThr> THTTPThreadFactory::CreateThread(VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http,
                                                           TRequestOptions options, const TRequestMetadata& metadata,
                                                           std::u16string requestText, std::u16string url) {
  // Must be read before client is moved into the constructor call, which may leave it null.
  TRequestWorker* worker = client->RequestWorker();
  auto thread = std::make_shared<THttpThr>(std::move(client), std::move(http), options, metadata,
                                           std::move(requestText), std::move(url));
  // Starting comes after construction is complete, so the job never meets a half-built object; if
  // the constructor throws, nothing has been started.
  thread->Start(worker);
  return thread;
}

std::shared_ptr<THttpThr> TFileTransferThreadFactory::CreateThread(VuvazadObjectPtr client,
                                                                   std::shared_ptr<TAdvWinHttp> http,
                                                                   TRequestOptions options,
                                                                   const TRequestMetadata& metadata,
                                                                   std::u16string requestText, std::u16string url) {
  TRequestWorker* worker = client->RequestWorker();
  // parameters_ is passed without a move, since the same factory can be asked for another
  // transfer.
  auto thread = std::make_shared<TFileTransferThread>(std::move(client), std::move(http), options, metadata,
                                                      std::move(requestText), std::move(url), parameters_);
  thread->Start(worker);
  return thread;
}

}  // namespace qv::transport
