#include "transport/link/result_text.h"

#include "platform/automation/variant.h"
#include "transport/errors/ole_error.h"

namespace qv::transport {

std::u16string ResultText(const TArrayOfVariant& results, std::size_t index) {
  if (index >= results.size()) return {};
  OwnedVariant text;
  if (FAILED(VariantChangeType(text.Get(), &results[index].Ref(), 0, VT_BSTR)) || !text.Ref().bstrVal) return {};
  return std::u16string(text.Ref().bstrVal, SysStringLen(text.Ref().bstrVal));
}

std::int64_t ResultInt64(const TArrayOfVariant& results, std::size_t index) {
  if (index >= results.size() || results[index].Type() == VT_EMPTY || results[index].Type() == VT_NULL)
    throw Exception("The server's answer lacks result " + std::to_string(index));
  OwnedVariant number;
  if (FAILED(VariantChangeType(number.Get(), &results[index].Ref(), 0, VT_I8)))
    throw Exception("Result " + std::to_string(index) + " of the server's answer is not a number");
  return number.Ref().llVal;
}

}  // namespace qv::transport
