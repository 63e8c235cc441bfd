/*
 * Posts one fixed body through a single libcurl handle: the constructor sets all options but the
 * byte counter, and each Post names its counter and performs the transfer. FirstByteSeconds reads
 * the timing the handle holds from its latest transfer, so it follows a Post.
 */
#include "bench/transport/plain_curl_post.h"

#include <curl/curl.h>

namespace qv::bench {
namespace {

size_t Discard(char*, size_t size, size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  // libcurl takes any other count as a write error and aborts the transfer.
  return size * count;
}

}  // namespace

PlainCurlPost::PlainCurlPost(const std::string& url, const std::string& body, const std::string& signature)
    : curl_(curl_easy_init()), headers_(nullptr), body_(body) {
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("X-QV-ID: " + signature).c_str());
  headers = curl_slist_append(headers, "Content-Type: text/html; charset=UTF-8");
  // A header name with nothing after the colon makes libcurl leave out its own Expect header.
  headers = curl_slist_append(headers, "Expect:");
  headers_ = headers;
  CURL* curl = static_cast<CURL*>(curl_);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer without copying, so it points into the member body_, not the
  // parameter.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body_.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
}

PlainCurlPost::~PlainCurlPost() {
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
  curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// The counter is added to, not reset.
bool PlainCurlPost::Post(std::size_t& received) {
  curl_easy_setopt(static_cast<CURL*>(curl_), CURLOPT_WRITEDATA, &received);
  return curl_easy_perform(static_cast<CURL*>(curl_)) == CURLE_OK;
}

double PlainCurlPost::FirstByteSeconds() const {
  curl_off_t microseconds = 0;
  curl_easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_STARTTRANSFER_TIME_T, &microseconds);
  return static_cast<double>(microseconds) / 1e6;
}

}  // namespace qv::bench
