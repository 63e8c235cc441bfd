/*
 * Keeps the filter and the flags of a text search and writes both as one record. OptionName turns
 * an option number into a name, which is the key in options_ and also the field name that get_Text
 * writes. The filter pointer is copied under lock_ and called after its release, since a filter
 * takes a lock of its own. IsSearchInSteps reads the flag back through the ISearchOptions face.
 */
#include "client/framework/filter_objects/search_options.h"

#include <string_view>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "platform/automation/variant.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

namespace {

// The record names of the options, by their SEARCH_OPTIONS number.
constexpr std::u16string_view kOptionNames[] = {u"SearchInSteps"};

// Null for a number outside the table, which both property methods answer with E_INVALIDARG: with
// one name, 0 passes while -1 and 1 do not.
const std::u16string_view* OptionName(SEARCH_OPTIONS option) {
  const auto index = static_cast<LONG>(option);
  if (index < 0 || index >= static_cast<LONG>(std::size(kOptionNames))) return nullptr;
  return &kOptionNames[index];
}

}  // namespace

CSearchOptions::~CSearchOptions() {
  for (auto& [name, value] : options_) VariantClear(&value);
}

HRESULT CSearchOptions::get_Property(SEARCH_OPTIONS Prop, VARIANT* pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_Property", this);
  const std::u16string_view* name = OptionName(Prop);
  if (!name) return E_INVALIDARG;
  if (!pVal) return E_POINTER;
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  const auto found = options_.find(std::u16string(*name));
  if (found == options_.end()) return S_FALSE;
  // VariantCopy clears its target first, so a caller's value that was never initialized has to be
  // made empty before it.
  VariantInit(pVal);
  return VariantCopy(pVal, &found->second);
}

HRESULT CSearchOptions::put_Property(SEARCH_OPTIONS Prop, VARIANT newVal) {
  const CLogRecord trace = ClearedWrapperTrace("put_Property", this);
  const std::u16string_view* name = OptionName(Prop);
  if (!name) return E_INVALIDARG;
  VARIANT flag;
  VariantInit(&flag);
  VARIANT given;
  VariantInit(&given);
  // A by-reference value is followed first, then converted: 5 becomes VARIANT_TRUE and 0
  // VARIANT_FALSE. When either step fails, the flag stays empty and is stored so, still with S_OK.
  if (FAILED(VariantCopyInd(&given, &newVal)) || FAILED(VariantChangeType(&flag, &given, 0, VT_BOOL))) {
    VariantClear(&flag);
  }
  VariantClear(&given);
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  // For a name not stored yet this adds a zeroed VARIANT, which is VT_EMPTY, so the clear below
  // has a valid value to work on.
  VARIANT& stored = options_[std::u16string(*name)];
  VariantClear(&stored);
  stored = flag;  // a VT_BOOL or VT_EMPTY owns nothing
  return S_OK;
}

HRESULT CSearchOptions::get_Filter(IDispatch** pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_Filter", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IQvFilter2> filter;
  {
    std::lock_guard<qv::locks::Mutex> hold(lock_);
    filter = filter_;
  }
  // The filter's own IDispatch, which reaches every face of the filter.
  if (!filter) return S_OK;
  return filter->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CSearchOptions::put_Filter(IDispatch* newVal) {
  const CLogRecord trace = ClearedWrapperTrace("put_Filter", this);
  if (!newVal) return E_INVALIDARG;
  CComPtr<IQvFilter2> filter;
  if (FAILED(newVal->QueryInterface(IID_IQvFilter2, reinterpret_cast<void**>(&filter))) || !filter) {
    return E_INVALIDARG;
  }
  std::lock_guard<qv::locks::Mutex> hold(lock_);
  // The former filter ends up in the local, which was declared before the guard and is therefore
  // released after the lock.
  filter_.Swap(filter);
  return S_OK;
}

HRESULT CSearchOptions::get_Text(BSTR* pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_Text", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IQvFilter2> filter;
  CFrec record;
  {
    std::lock_guard<qv::locks::Mutex> hold(lock_);
    filter = filter_;
  }
  if (filter) {
    BSTR text = nullptr;
    const HRESULT hr = filter->get__Text(&text);
    if (FAILED(hr)) return hr;
    record.Add(u"FILTER", CBstr(text, false));
  }
  {
    std::lock_guard<qv::locks::Mutex> hold(lock_);
    for (const std::u16string_view name : kOptionNames) {
      const auto found = options_.find(std::u16string(name));
      // An option never set, or kept as an empty value, is left out of the record instead of being
      // written as N.
      if (found == options_.end() || found->second.vt != VT_BOOL) continue;
      record.Add(name, found->second.boolVal ? u"Y" : u"N");
    }
  }
  *pVal = record.WriteText().AllocSysString();
  return S_OK;
}

HRESULT IsSearchInSteps(IUnknown* options, bool* inSteps) {
  if (!options || !inSteps) return E_POINTER;
  *inSteps = false;
  CComPtr<ISearchOptions> face;
  if (FAILED(options->QueryInterface(IID_ISearchOptions, reinterpret_cast<void**>(&face))) || !face) {
    return E_INVALIDARG;
  }
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = face->get_Property(SEARCH_IN_STEPS, &value);
  // S_FALSE for an option never set passes here; the value is still empty then, so the answer is
  // no.
  if (FAILED(hr)) return hr;
  *inSteps = value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE;
  VariantClear(&value);
  return S_OK;
}
