/*
 * Turns a server answer into a list of its values, dropping those on a small exclusion list.
 */
#include "client/core/connection/helpers/connection_helpers_names.h"

#include <vector>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

namespace qv::core {

HRESULT BuildNameList(const CBstr& answer, std::u16string_view excluded, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  std::vector<std::u16string_view> skip;
  // "A,B" gives "A" and "B": where no comma is left, min yields the size, and start then moves
  // past it and ends the loop.
  for (std::size_t start = 0; start < excluded.size();) {
    const std::size_t comma = std::min(excluded.find(u',', start), excluded.size());
    skip.push_back(excluded.substr(start, comma - start));
    start = comma + 1;
  }
  CComPtr<IList> names;
  HRESULT hr = CVariantList::CreateList(&names);
  if (FAILED(hr)) return hr;
  CFrec record(answer);
  record.ReadRecord();
  for (int i = 0; i < record.GetCount(); ++i) {
    const CBstr& value = record.GetValueAt(i);
    bool skipped = false;
    for (std::u16string_view name : skip) skipped = skipped || value.View() == name;
    if (skipped) continue;
    VARIANT item;
    VariantInit(&item);
    value.CopyToVariant(&item);
    hr = names->Add(item);
    VariantClear(&item);
    // The list is handed over only when complete, so after a failed Add the caller's pointer stays
    // null.
    if (FAILED(hr)) return hr;
  }
  *list = names.Detach();
  return S_OK;
}

}  // namespace qv::core
