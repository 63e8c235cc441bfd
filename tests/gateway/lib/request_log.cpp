/*
 * Keeps a mutex-guarded list of received requests and answers lookups on one request's headers and
 * path. Add appends a request and then wakes WaitForSize; readers get copies, so nothing they hold
 * refers to the guarded vector.
 */
#include "tests/gateway/lib/request_log.h"

#include "platform/text/case.h"

namespace qv::gateway {

std::string GatewayRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::EqualsNoCase(key, name)) return value;
  }
  return {};
}

bool GatewayRequest::HasHeader(std::string_view name) const {
  for (const auto& header : headers) {
    if (text::EqualsNoCase(header.first, name)) return true;
  }
  return false;
}

std::string GatewayRequest::Servlet() const {
  static constexpr std::string_view kMarker = "/servlet/";
  const std::size_t at = path.find(kMarker);
  if (at == std::string::npos) return {};
  const std::size_t start = at + kMarker.size();
  // For "/a/servlet/b/c" this gives "b". Without a later slash find returns npos, and npos - start
  // still covers the whole rest.
  return path.substr(start, path.find('/', start) - start);
}

void RequestLog::Add(GatewayRequest request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    request.index = next_++;
    requests_.push_back(std::move(request));
  }
  changed_.notify_all();
}

std::vector<GatewayRequest> RequestLog::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::size_t RequestLog::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool RequestLog::WaitForSize(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

// Leaves next_ alone, so indexes go on rising after a clear, while WaitForSize counts from zero
// again.
void RequestLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

}  // namespace qv::gateway
