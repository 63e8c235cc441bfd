/*
 * Converts decoded call results, picked by index, into the members' out parameters. Both number
 * kinds go through NumberAt, where a missing index or another type reads as 0.
 */
#include "transport/api/member_call.h"

#include "transport/link/result_text.h"

namespace qv::transport {
namespace {

LONGLONG NumberAt(const TArrayOfVariant& results, std::size_t index) {
  if (index >= results.size()) return 0;
  const VARIANT& v = results[index].Ref();
  switch (v.vt) {
    case VT_I4:
      return v.lVal;
    case VT_I8:
      return v.llVal;
    case VT_BOOL:
      return v.boolVal ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

BSTR TextResult(const TArrayOfVariant& results, std::size_t index) {
  return qv::AllocBstr(ResultText(results, index));
}

LONG IntResult(const TArrayOfVariant& results, std::size_t index) {
  return static_cast<LONG>(NumberAt(results, index));
}

// Tests all 64 bits, so 4294967296 counts as true although its low 32 bits are 0.
LONG BoolResult(const TArrayOfVariant& results, std::size_t index) { return NumberAt(results, index) != 0 ? 1 : 0; }

void VariantResult(const TArrayOfVariant& results, std::size_t index, VARIANT* out) {
  VariantInit(out);
  if (index >= results.size() || (results[index].Type() & VT_ARRAY) == 0) return;
  OwnedVariant copy(results[index]);
  *out = *copy.Get();
  // The array now belongs to out; emptying the copy keeps its destructor from freeing it.
  VariantInit(copy.Get());
}

}  // namespace qv::transport
