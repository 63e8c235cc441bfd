/*
 * Makes a request identifier from a fresh system GUID; a failed creation throws, so no all-zero
 * identifier is returned.
 */
#include "transport/link/request_guid.h"

#include <stdexcept>

#include "platform/automation/guid.h"

namespace qv::transport {

std::u16string NewRequestGuid() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) throw std::runtime_error("CoCreateGuid failed");
  const std::u16string braced = GuidToU16String(guid);
  // Of 38 characters, the 36 between the braces remain.
  return braced.substr(1, braced.size() - 2);
}

}  // namespace qv::transport
