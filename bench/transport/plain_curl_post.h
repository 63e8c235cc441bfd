#pragma once
// The baseline the transport benchmarks measure against: plain libcurl
// posting the same bytes with the same headers to the same gateway.
#include <cstddef>
#include <string>

namespace qv::bench {

// Seconds for `requests` POSTs on one reused handle; the answer bytes are
// added to `received`. Stops early at the first failed request.
double PlainCurlSeconds(const std::string& url, const std::string& body, const std::string& signature, int requests,
                        std::size_t& received);

}  // namespace qv::bench
