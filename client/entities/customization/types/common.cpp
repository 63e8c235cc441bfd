/*
 * Gives the section objects their shared helpers: a scoped hold on the customization's object
 * lock, error results, conversions between vectors and COM lists, and small text conversions. The
 * list makers fill a local pointer and hand it over only when complete, so a failure partway
 * leaves the out-parameter null and releases the partial list.
 */
#include "client/entities/customization/types/common.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/caught_error.h"

namespace qv::customization::types {

// The shared pointer keeps the customization alive for as long as its lock is held; a null owner
// locks nothing.
OwnerLock::OwnerLock(std::shared_ptr<CCustomization> owner) : owner_(std::move(owner)) {
  if (owner_) {
    owner_->ObjectLock().Enter();
    held_ = true;
  }
}

OwnerLock::~OwnerLock() { Release(); }

void OwnerLock::Release() {
  // held_ makes a second call do nothing, such as the destructor's after an early Release, so each
  // Enter is matched by one Leave.
  if (held_) owner_->ObjectLock().Leave();
  held_ = false;
}

HRESULT Fail(LONG code, UINT message) { return Global::MakeQvError(code, message, IID_NULL, IID_NULL); }

HRESULT FailCaught() {
  return CaughtError(IID_NULL, IID_NULL);
}

HRESULT MakeObjectList(const std::vector<CComPtr<IDispatch>>& objects, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  for (const CComPtr<IDispatch>& object : objects) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // The item borrows the vector's reference without an AddRef, so it must not be cleared here,
    // unlike the items of MakeTextList.
    item.pdispVal = object.get();
    if (FAILED(hr = made->Add(item))) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

HRESULT MakeTextList(const std::vector<CBstr>& texts, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  for (const CBstr& text : texts) {
    VARIANT item;
    VariantInit(&item);
    text.CopyToVariant(&item);
    hr = made->Add(item);
    // Cleared before hr is checked, so that a failed Add does not leak what the item holds.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

HRESULT ReadTextList(IList* list, std::vector<CBstr>& texts) {
  texts.clear();
  if (!list) return S_OK;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // List positions start at 1. When an item fails, the texts read before it stay in the vector.
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = list->get_Item(i, &item);
    if (SUCCEEDED(hr)) texts.push_back(CBstr(CBstr::FromVariant(item)));
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

bool IsYes(const CBstr& text) {
  const std::u16string_view view = text.View();
  return !view.empty() && (view[0] == u'Y' || view[0] == u'y');
}

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

LONG ParseLong(const CBstr& text) {
  std::u16string_view view = text.View();
  bool negative = false;
  if (!view.empty() && (view[0] == u'-' || view[0] == u'+')) {
    negative = view[0] == u'-';
    view.remove_prefix(1);
  }
  // Ten digits are enough for a LONG and cannot overflow the long long sum. Leading zeros count
  // too, so a longer text gives 0 whatever its value.
  if (view.empty() || view.size() > 10) return 0;
  long long value = 0;
  for (const char16_t c : view) {
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');
  }
  if (negative) value = -value;
  // Out of range gives 0 rather than a wrapped number: 2147483648 becomes 0, while -2147483648 is
  // kept.
  if (value > 0x7FFFFFFFLL || value < -0x80000000LL) return 0;
  return static_cast<LONG>(value);
}

HRESULT CopyText(const CBstr& text, BSTR* out) {
  // The string written below is a new allocation that the caller must free.
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

}  // namespace qv::customization::types
