/*
 * Copies a text into a caller's buffer, which needs room for most + 1 bytes, and tells even for a
 * null buffer whether it would have fitted.
 */
#include "flatapi/entity_model/caller_text.h"

#include <cstring>
#include <string>

#include "shared/text/dbcs.h"

namespace qv::flatapi {

bool CopyToCaller(char* buffer, std::string_view text, std::size_t most) {
  const bool whole = text.size() <= most;
  if (!buffer) return whole;
  const std::string cut = whole ? std::string(text) : qv::shared::LeftStrDBCS(text, most);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
  return whole;
}

}  // namespace qv::flatapi
