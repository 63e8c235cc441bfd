#pragma once
// A decoded request record: the six metadata attributes, then the inputs,
// then the output placeholders.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/gateway/lib/wire_value.h"

namespace qv::gateway {

struct Call {
  std::u16string recordText;
  std::u16string function;
  std::u16string requestGuid;
  long long sequenceNumber = 0;
  long long sessionId = 0;
  std::u16string sessionToken;
  long long projectConnectionId = 0;
  std::vector<WireValue> inputs;
  std::vector<WireValue> outputs;

  // Typed reads of inputs; they throw std::invalid_argument when the input
  // is missing or of another type, so a handler's wrong expectation fails
  // its test loudly.
  long long IntInput(std::size_t index) const;
  std::u16string TextInput(std::size_t index) const;
  bool NullInput(std::size_t index) const;
  // The bytes of a "conststream" input (Base64 in the record).
  std::string StreamInput(std::size_t index) const;
};

// Decodes a request body (UTF-8 record text). Nullopt with `error` set when
// the body is not a request record.
std::optional<Call> DecodeCall(std::string_view utf8Body, std::string* error);

// True for the placeholder forms of outputs: "pint", "stream", and "str"
// with a length other than -1 ("-1:str:" is a null input).
bool IsOutputPlaceholder(const WireValue& value);

}  // namespace qv::gateway
