#pragma once
// A plain libcurl client for the gateway's own tests, so that they do not
// depend on the transport they exist to test.
#include <curl/curl.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::gateway::testing {

struct HttpCall {
  std::string method = "POST";
  std::string url;
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
  bool chunkedUpload = false;
  bool acceptGzip = false;  // ask for gzip and let curl decode it
  std::string caFile;       // trust this CA (TLS)
  bool verifyPeer = true;
  std::string clientCert, clientKey;
  std::string proxy;
  std::string proxyUserPwd;
  bool tunnel = false;  // CONNECT even for http
  std::string userPwd;
  long authScheme = 0;  // CURLAUTH_...
  // Called for each piece of the body as it arrives (from the calling thread).
  std::function<void(std::string_view)> onData;
  long timeoutMs = 20000;
};

struct HttpResult {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;  // raw header lines of the last response
  std::string body;
  // All values of a response header (name without regard to case).
  std::vector<std::string> HeaderValues(std::string_view name) const;
  std::string Header(std::string_view name) const;
};

HttpResult Perform(const HttpCall& call);

}  // namespace qv::gateway::testing
