// Any answer text (UTF-16, little-endian units) must be read as a tree
// comparison's counters and as an entity comparison's results without
// reading past it: a change type that names no counter counts nothing,
// the answer is parsed once, and every result has its faces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/entities/libraries/comparisons/comparison_result.h"
#include "client/entities/libraries/comparisons/comparison_statistics.h"
#include "platform/com/com_ptr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const CBstr answer(text);

  CComparisonStatistics statistics(answer);
  for (const char16_t* folder : {u"TEST_FOLDER", u"REQ", u""}) {
    for (const LONG change : {1, 2, 4, 8, 20}) statistics.Count(true, CBstr(folder), change);
    if (statistics.Count(false, CBstr(folder), 3) != 0) std::abort();
  }
  if (statistics.Parses() != 1) std::abort();

  CComPtr<IList> results;
  if (FAILED(ComparisonResultsOf(answer, &results)) || !results) std::abort();
  LONG count = 0;
  results->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    results->get_Item(i, &item);
    CComPtr<IComparisonResult> result;
    if (item.vt != VT_DISPATCH || !item.pdispVal ||
        FAILED(item.pdispVal->QueryInterface(IComparisonResult::kIid, reinterpret_cast<void**>(&result)))) {
      std::abort();
    }
    VariantClear(&item);
    CComPtr<IList> fields;
    if (FAILED(result->get_Fields(&fields)) || !fields) std::abort();
  }
  return 0;
}
