#pragma once
// The baseline the transport benchmarks measure against: plain libcurl
// posting the same bytes with the same headers to the same gateway, on one
// reused handle, one POST at a time so that a benchmark can alternate it
// with the call it measures.
#include <cstddef>
#include <string>

namespace qv::bench {

class PlainCurlPost {
 public:
  PlainCurlPost(const std::string& url, const std::string& body, const std::string& signature);
  ~PlainCurlPost();
  PlainCurlPost(const PlainCurlPost&) = delete;
  PlainCurlPost& operator=(const PlainCurlPost&) = delete;

  // One POST; the answer's bytes are counted, not kept. False when it
  // failed.
  bool Post(std::size_t& received);
  // Of the last POST: seconds until the first answer byte, as libcurl
  // measures it.
  double FirstByteSeconds() const;

 private:
  void* curl_;
  void* headers_;
  std::string body_;
  std::size_t* received_ = nullptr;
};

}  // namespace qv::bench
