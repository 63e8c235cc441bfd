/*
 * Carries out one HTTP request with libcurl and collects what came back. Perform turns an HttpCall
 * into options on a fresh curl handle, runs it on the calling thread and returns an HttpResult.
 * While it runs, curl calls the three callbacks, which share a Transfer that points at the call
 * and at the result. The header lookups then work on the raw header text gathered that way.
 */
#include "tests/gateway/tests/curl_client.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/text/case.h"

namespace qv::gateway::testing {
namespace {

// Lives on Perform's stack and owns neither object, so it is valid just for the length of one
// transfer. The counter is how much of the request body has been handed to curl.
struct Transfer {
  const HttpCall* call;
  HttpResult* result;
  std::size_t uploaded = 0;
};

// The piece is stored before onData sees it, and the view passed on is valid during that call
// alone. Returning a count other than the one received would make curl abort the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->result->body.append(data, n);
  if (t->call->onData) t->call->onData(std::string_view(data, n));
  return n;
}

// Curl passes one header line per call, with its line end and without a terminating null, hence
// the explicit length.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // A new status line starts the headers of the next response (after 401, 100...).
  if (line.rfind("HTTP/", 0) == 0) t->result->headers.clear();
  t->result->headers.append(line);
  return size * count;
}

// Returning 0 tells curl that the upload is complete. A body of 20 bytes goes out as 7, 7, 6 and
// then 0.
std::size_t OnRead(char* out, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Small pieces, so that the chunked body really has several chunks.
  const std::size_t n = std::min({size * count, t->call->body.size() - t->uploaded, std::size_t{7}});
  std::memcpy(out, t->call->body.data() + t->uploaded, n);
  t->uploaded += n;
  return n;
}

}  // namespace

// Walks the stored text line by line. A status line such as "HTTP/1.1 200 OK" has no colon and is
// passed over, and a repeated header gives one entry per line, in the order received.
std::vector<std::string> HttpResult::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    // A last line without a line end reaches to the end of the text; start then moves past the
    // size and the loop stops.
    if (end == std::string::npos) end = headers.size();
    const std::string_view line = std::string_view(headers).substr(start, end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && text::EqualsNoCase(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      values.emplace_back(value);
    }
    start = end + 2;
  }
  return values;
}

// Gives the first value, or an empty string when the header is absent, so an absent header and an
// empty one look alike here.
std::string HttpResult::Header(std::string_view name) const {
  auto values = HeaderValues(name);
  return values.empty() ? std::string() : values.front();
}

HttpResult Perform(const HttpCall& call) {
  static std::once_flag once;
  // Tests call Perform from several threads at once, and the global set-up must run a single time
  // before any handle is made.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpResult result;
  Transfer transfer{&call, &result};
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const std::string& header : call.headers) headers = curl_slist_append(headers, header.c_str());
  // With this header curl frames what OnRead supplies as chunks, so no body length has to be set.
  if (call.chunkedUpload) headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
  curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, call.timeoutMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  // A method other than HEAD or POST sets nothing here and goes out as curl's default, GET.
  if (call.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (call.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    if (call.chunkedUpload) {
      curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
      curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    } else {
      // Curl does not copy the body, which stays alive in the caller's HttpCall. The explicit size
      // lets a body with null bytes go out whole.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    }
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Setting this option also makes curl decode the answer. A caller that adds the Accept-Encoding
  // header by hand gets the compressed bytes instead.
  if (call.acceptGzip) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  if (!call.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, call.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, call.verifyPeer ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, call.verifyPeer ? 2L : 0L);
  if (!call.clientCert.empty()) {
    curl_easy_setopt(curl, CURLOPT_SSLCERT, call.clientCert.c_str());
    curl_easy_setopt(curl, CURLOPT_SSLKEY, call.clientKey.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_PROXY, call.proxy.c_str());  // "" means no proxy, not the environment's
  if (!call.proxyUserPwd.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, call.proxyUserPwd.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  if (call.tunnel) curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (!call.userPwd.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERPWD, call.userPwd.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, call.authScheme);
  }
  // A failed transfer still returns whatever arrived before it broke; the status stays 0 if no
  // response line came.
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  // The header list must outlive the transfer, since curl keeps a pointer to it.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace qv::gateway::testing
