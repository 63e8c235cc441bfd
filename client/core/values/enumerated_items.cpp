#include "client/core/values/enumerated_items.h"

#include <algorithm>

#include "platform/automation/variant.h"

namespace {

// What is asked of the source at once.
constexpr ULONG kBatch = 100;

}  // namespace

HRESULT TakeEnumeratedItems(IEnumVARIANT* source, LONG count,
                            const std::function<HRESULT(const VARIANT&)>& take) {
  VARIANT batch[kBatch];
  LONG taken = 0;
  while (taken < count) {
    const ULONG wanted = std::min<ULONG>(kBatch, static_cast<ULONG>(count - taken));
    for (ULONG i = 0; i < wanted; ++i) VariantInit(&batch[i]);
    ULONG fetched = 0;
    const HRESULT next = source->Next(wanted, batch, &fetched);
    if (FAILED(next)) {
      for (ULONG i = 0; i < wanted; ++i) VariantClear(&batch[i]);
      return next;
    }
    // A source that claims more than it was asked for has written no more
    // than the batch holds.
    fetched = std::min(fetched, wanted);
    HRESULT hr = S_OK;
    for (ULONG i = 0; i < fetched && SUCCEEDED(hr); ++i) hr = take(batch[i]);
    for (ULONG i = 0; i < wanted; ++i) VariantClear(&batch[i]);
    if (FAILED(hr)) return hr;
    taken += static_cast<LONG>(fetched);
    // A source that runs dry ends the copy rather than being asked forever.
    if (fetched < wanted || next == S_FALSE) break;
  }
  return S_OK;
}
