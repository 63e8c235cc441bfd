/*
 * Gives named items locked access to their texts and flags, and formats numbers and flags for
 * change records. StoreText and Rename set the updated flag, which later marks the item as one to
 * send. The item's context must be set before a locking method runs, because the lock lives there.
 */
#include "client/entities/customization/named_collections/flagged_record.h"

#include <mutex>
#include <string>

#include "client/core/text/cbstr.h"
#include "platform/automation/bstr.h"

namespace qv::customization {

bool BeginsWithYes(std::u16string_view value) { return !value.empty() && (value[0] == u'Y' || value[0] == u'y'); }

std::u16string DecimalText(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

void CFlaggedRecord::AppendFlags(CFrec& record) const {
  if (deleted_) record.Add(u"Deleted", u"Y");
  if (updated_) record.Add(u"Updated", u"Y");
  if (new_) record.Add(u"New", u"Y");
}

// Copies the text while locked, so the caller owns and frees its BSTR and later edits do not reach
// it.
HRESULT CFlaggedRecord::TextOut(std::size_t field, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const std::lock_guard guard(context_->lock);
  *out = SysAllocStringLen(texts_[field].data(), static_cast<UINT>(texts_[field].size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFlaggedRecord::StoreText(std::size_t field, BSTR text) {
  if (!text) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  texts_[field] = CBstr(text).Str();
  updated_ = true;
  return S_OK;
}

HRESULT CFlaggedRecord::FlagOut(bool value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CFlaggedRecord::Rename(std::size_t nameField, BSTR name) {
  const std::u16string wanted = CBstr(name).Str();
  const std::lock_guard guard(context_->lock);
  // The map is asked first: a refusal returns before the text or flag changes, so key and name
  // stay in step.
  if (context_->owner) {
    const HRESULT hr = context_->owner->RenameItem(texts_[nameField], wanted);
    if (FAILED(hr)) return hr;
  }
  texts_[nameField] = wanted;
  updated_ = true;
  return S_OK;
}

}  // namespace qv::customization
