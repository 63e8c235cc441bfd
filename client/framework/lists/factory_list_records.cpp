// A list filled from a record stream: the items of answers that come back
// as whole records (a defect's similar defects, a host group's hosts)
// rather than as keys of a list request.
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/framework/lists/factory_list_core.h"
#include "client/idl/list.h"
#include "platform/automation/variant.h"

namespace {

constexpr UINT kInvalidKeyValue = 352;  // "Invalid key value."

constexpr char16_t kRatioField[] = u"Ratio";

// The keys made so far; cleared however the fill ends.
struct MadeKeys {
  std::vector<VARIANT> keys;
  MadeKeys() = default;
  MadeKeys(const MadeKeys&) = delete;
  MadeKeys& operator=(const MadeKeys&) = delete;
  ~MadeKeys() {
    for (VARIANT& key : keys) VariantClear(&key);
  }
};

HRESULT InvalidKey() {
  return Global::MakeQvError(QvOLE_RECNOTFOUND, kInvalidKeyValue, CLSID_FactoryList, IFactoryList::kIid);
}

}  // namespace

HRESULT CFactoryListCore::SetItemsFromRecords(const CBstr& records, const CBstr& keyField, RecordKey shape) {
  // A fill that fails leaves the list empty, not half of the answer.
  const auto fail = [this](HRESULT hr) {
    ClearItems();
    const std::lock_guard guard(ratiosLock_);
    ratios_.clear();
    return hr;
  };
  MadeKeys made;
  std::vector<std::optional<LONG>> ratios;
  try {
    CFrec reader;
    if (!reader.TrySetText(records)) return fail(E_OUTOFMEMORY);
    int read = 0;
    while ((read = reader.ReadRecord()) == 1) {
      // Each item's slot: its record's ratio, or none.
      ratios.push_back(reader.Exists(kRatioField) ? std::optional<LONG>(reader.GetLong(kRatioField)) : std::nullopt);
      VARIANT key;
      VariantInit(&key);
      if (shape == RecordKey::kNumber) {
        // A record that names no item cannot stand in the list: the
        // whole answer is refused rather than shown with holes.
        if (!reader.Exists(keyField)) return fail(InvalidKey());
        key.vt = VT_I4;
        key.lVal = reader.GetLong(keyField);
      } else {
        key.vt = VT_BSTR;
        // A missing id is an empty text, never a null one.
        const std::u16string_view text = reader.Get(keyField).View();
        key.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!key.bstrVal) throw std::bad_alloc();
      }
      made.keys.push_back(key);
    }
    // Broken record text is as unusable as a record without its key.
    if (read < 0) return fail(InvalidKey());
  } catch (const std::bad_alloc&) {
    return fail(E_OUTOFMEMORY);
  } catch (...) {
    return fail(InvalidKey());
  }
  if (const HRESULT hr = SetKeys(made.keys); FAILED(hr)) return fail(hr);
  const std::lock_guard guard(ratiosLock_);
  ratios_ = std::move(ratios);
  return S_OK;
}

std::vector<LONG> CFactoryListCore::Ratios() {
  std::vector<LONG> present;
  const std::lock_guard guard(ratiosLock_);
  for (const std::optional<LONG>& ratio : ratios_) {
    if (ratio) present.push_back(*ratio);
  }
  return present;
}
