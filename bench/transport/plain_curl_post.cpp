#include "bench/transport/plain_curl_post.h"

#include <curl/curl.h>

#include <chrono>

namespace qv::bench {
namespace {

size_t Discard(char*, size_t size, size_t count, void* total) {
  *static_cast<std::size_t*>(total) += size * count;
  return size * count;
}

}  // namespace

double PlainCurlSeconds(const std::string& url, const std::string& body, const std::string& signature, int requests,
                        std::size_t& received) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("X-QV-ID: " + signature).c_str());
  headers = curl_slist_append(headers, "Content-Type: text/html; charset=UTF-8");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < requests; ++i) {
    if (curl_easy_perform(curl) != CURLE_OK) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return seconds;
}

}  // namespace qv::bench
