#pragma once
// gzip (RFC 1952) compression of answer bodies for fault and compression tests.
#include <string>
#include <string_view>

namespace qv::gateway {

std::string Gzip(std::string_view bytes);
// For tests that check what the gateway sent; throws on a corrupt stream.
std::string Gunzip(std::string_view bytes);

}  // namespace qv::gateway
