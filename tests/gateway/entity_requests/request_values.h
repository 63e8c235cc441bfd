#pragma once
// Numbers as the entity requests carry them: ids read from a record's text
// (decimal digits only, or the request is refused) and written back.
#include <string>

#include "client/core/text/cbstr.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

inline std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

inline long long IdOf(const CBstr& text) {
  const std::u16string& digits = text.Str();
  if (digits.empty() || digits.size() > 18) throw BadRequest("not an id");
  long long id = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') throw BadRequest("not an id");
    id = id * 10 + (c - u'0');
  }
  return id;
}

}  // namespace qv::gateway
