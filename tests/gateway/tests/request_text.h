#pragma once
// Request records for the gateway's tests, written with the shared record
// writer the way a client writes them.
#include <string>
#include <vector>

#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/tests/curl_client.h"

namespace qv::gateway::testing {

struct TestRequest {
  std::u16string function = u"GetBugValue";
  std::u16string guid = u"0F8FAD5B-D9CB-469F-A165-70867728950E";
  long long sequence = 1;
  long long session = -1;
  std::u16string token;
  long long project = -1;
  // Inputs, then output placeholders, as whole attribute values.
  std::vector<std::u16string> values;

  std::string Body() const;
};

// The body's signature header for this gateway.
std::string SignatureHeader(const Gateway& gateway, const std::string& body);

// The request posted to the gateway's treatment URL and signed, as a client
// sends it.
HttpCall SignedCall(const Gateway& gateway, const TestRequest& request = {});

}  // namespace qv::gateway::testing
