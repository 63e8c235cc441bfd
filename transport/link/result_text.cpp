/*
 * Reads call results by index, converting a variant only where its type requires it. ResultText
 * answers trouble with an empty text, ResultInt64 with an exception.
 */
#include "transport/link/result_text.h"

#include "platform/automation/variant.h"
#include "platform/memory/large_buffer.h"
#include "transport/errors/ole_error.h"

namespace qv::transport {
namespace {

std::u16string TextOf(BSTR text) {
  std::u16string copy;
  if (!text) return copy;
  // The stored length is used, not a search for a terminator, so text after an embedded zero is
  // kept.
  const UINT length = SysStringLen(text);
  qv::sys::ReserveLarge(copy, length);
  copy.assign(text, length);
  return copy;
}

}  // namespace

std::u16string ResultText(const TArrayOfVariant& results, std::size_t index) {
  if (index >= results.size()) return {};
  // A text result is read where it lies; only other types are converted.
  const VARIANT& value = results[index].Ref();
  if (value.vt == VT_BSTR) return TextOf(value.bstrVal);
  OwnedVariant text;
  // A failed conversion looks the same to the caller as a missing result.
  if (FAILED(VariantChangeType(text.Get(), &results[index].Ref(), 0, VT_BSTR))) return {};
  return TextOf(text.Ref().bstrVal);
}

std::int64_t ResultInt64(const TArrayOfVariant& results, std::size_t index) {
  // Empty is refused before the conversion, which would turn it into 0.
  if (index >= results.size() || results[index].Type() == VT_EMPTY || results[index].Type() == VT_NULL)
    throw Exception("The server's answer lacks result " + std::to_string(index));
  OwnedVariant number;
  if (FAILED(VariantChangeType(number.Get(), &results[index].Ref(), 0, VT_I8)))
    throw Exception("Result " + std::to_string(index) + " of the server's answer is not a number");
  return number.Ref().llVal;
}

}  // namespace qv::transport
