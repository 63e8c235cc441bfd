/*
 * Holds one set of strings in two forms, a joined text and a list object, and rebuilds both when
 * either is assigned. put_Text splits its text and put_List reads its items into plain strings
 * first; both then take the lock and call Store, which sorts the strings and refills the same list
 * object. Readers get a copy of the text but a counted reference to the live list.
 */
#include "client/core/helpers/multi_value.h"

#include <algorithm>
#include <utility>

#include "client/core/text/cbstr.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/errors/com_error.h"

// The other methods use list_ without a null test, so it has to exist before they run.
HRESULT CMultiValue::FinalConstruct() { return CVariantList::CreateList(&list_); }

HRESULT CMultiValue::get_Text(BSTR* text) {
  if (!text) return E_POINTER;
  const std::lock_guard lock(lock_);
  *text = qv::AllocBstr(text_);
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMultiValue::put_Text(BSTR text) {
  const std::u16string_view joined = qv::BstrView(text);
  std::vector<std::u16string> values;
  // An empty text holds no value; otherwise every ";" separates two.
  if (!joined.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = joined.find(u';', start);
      // For the last piece end is npos, and substr cuts the huge count down to what is left.
      // "b;;a" gives "b", "" and "a", which Store joins as ";a;b".
      values.emplace_back(joined.substr(start, end - start));
      if (end == std::u16string_view::npos) break;
      start = end + 1;
    }
  }
  const std::lock_guard lock(lock_);
  return Store(std::move(values));
}

HRESULT CMultiValue::get_List(IList** values) {
  if (!values) return E_POINTER;
  const std::lock_guard lock(lock_);
  *values = list_.get();
  (*values)->AddRef();
  return S_OK;
}

HRESULT CMultiValue::put_List(IList* values) {
  if (!values) return E_POINTER;
  // Read whole before anything changes: the list may be this object's own.
  std::vector<std::u16string> texts;
  LONG count = 0;
  HRESULT hr = values->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = values->get_Item(i, &item);
    if (FAILED(hr)) return hr;
    try {
      texts.push_back(CBstr::FromVariant(item));
    } catch (const qv::ComError& error) {
      VariantClear(&item);
      return error.Error();
    }
    VariantClear(&item);
  }
  // Taken only now, so the calls into the caller's list run without the lock.
  const std::lock_guard lock(lock_);
  return Store(std::move(texts));
}

// Expects lock_ to be held.
HRESULT CMultiValue::Store(std::vector<std::u16string> values) {
  std::sort(values.begin(), values.end());
  std::u16string joined;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += u';';
    joined += values[i];
  }
  LONG count = 0;
  HRESULT hr = list_->get_Count(&count);
  if (FAILED(hr)) return hr;
  // Items are numbered from 1; removing from the end keeps the remaining numbers valid.
  for (; count > 0; --count) {
    hr = list_->Remove(count);
    if (FAILED(hr)) return hr;
  }
  for (const std::u16string& value : values) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_BSTR;
    item.bstrVal = qv::AllocBstr(value);
    if (!item.bstrVal) return E_OUTOFMEMORY;
    hr = list_->Add(item);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  text_ = std::move(joined);
  return S_OK;
}
