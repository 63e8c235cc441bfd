/*
 * Splits a text at its commas and adds each entry to a new list, which the caller receives only
 * once every Add has succeeded.
 */
#include "client/core/values/text_list.h"

#include <vector>

#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"

HRESULT CreateListOfCommaTexts(const CBstr& text, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  std::vector<CBstr> entries;
  text.SplitByChar(u',', entries);
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  for (const CBstr& entry : entries) {
    VARIANT item;
    VariantInit(&item);
    entry.CopyToVariant(&item);
    hr = made->Add(item);
    // Cleared before hr is checked, so a failed Add does not leak the copied text.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}
