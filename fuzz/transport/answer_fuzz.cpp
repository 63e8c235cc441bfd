// Answer decoding takes whatever the network delivers: it must raise the
// transport's exceptions on bad input and never read out of bounds, loop or
// leak. The first byte picks strictness and how the rest becomes UTF-16.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/text/utf.h"
#include "shared/text/exception.h"
#include "transport/wire/web_params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::transport;
  if (size == 0) return 0;
  const bool strict = data[0] & 1;
  const bool rawUnits = data[0] & 2;
  std::u16string answer;
  if (rawUnits) {
    for (std::size_t i = 1; i + 1 < size; i += 2) answer.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else {
    answer = qv::text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  }
  static const int kKinds[] = {kIntegerKind, kBooleanKind, kShortTextKind, kTextKind,
                               kVariantKind, kWideTextKind, kInt64Kind,    2};
  InvokeValues outputs;
  for (int kind : kKinds) outputs.push_back(InvokeValue::OfKind(kind));
  std::u16string report;
  TVuvazadErrorInfo error;
  TArrayOfVariant results;
  try {
    QvWebParamsString::ProcessServerAnswer(answer, outputs, strict, report, error, results);
    if (results.size() != outputs.size()) __builtin_trap();
  } catch (const qv::shared::Exception&) {
    // Unreadable records and malformed attributes are expected failures.
  }
  return 0;
}
