#pragma once
// CSearchOptions ("SearchOptions"): what a client hands to a factory's text
// search: a filter that narrows the searched entities and the option
// values, written together as the one record the search sends
// (FILTER, then the options that were set). The only option is
// SEARCH_IN_STEPS ("SearchInSteps"), a flag.
//
// Thread safety: the object's own lock guards the filter and the options;
// the filter's text is read without it.
#include <map>
#include <mutex>
#include <string>

#include "client/idl/filter.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CSearchOptions : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CSearchOptions, &CLSID_SearchOptions>,
                       public IDispatchImpl<ISearchOptions>,
                       public ISupportErrorInfoImpl<&IID_ISearchOptions> {
 public:
  QV_INTERFACE_MAP_BEGIN(CSearchOptions)
    QV_INTERFACE_AS(IDispatch, ISearchOptions)
    QV_INTERFACE(ISearchOptions)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CSearchOptions() = default;
  ~CSearchOptions();

  // S_FALSE, the value left as it was, for an option never set; an option
  // whose value did not read as a flag answers VT_EMPTY.
  HRESULT get_Property(SEARCH_OPTIONS Prop, VARIANT* pVal) override;
  // The value as a flag (a number is true when not 0); a value that is no
  // flag is kept as an empty value.
  HRESULT put_Property(SEARCH_OPTIONS Prop, VARIANT newVal) override;
  // S_OK and none without a filter.
  HRESULT get_Filter(IDispatch** pVal) override;
  // Only a filter object (IQvFilter2); anything else is E_INVALIDARG.
  HRESULT put_Filter(IDispatch* newVal) override;
  HRESULT get_Text(BSTR* pVal) override;

 private:
  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "search options"};
  CComPtr<IQvFilter2> filter_;
  std::map<std::u16string, VARIANT> options_;
};

// Whether a search should look in the steps of the entities: the options'
// SEARCH_IN_STEPS reads VARIANT_TRUE. E_POINTER without options or flag;
// E_INVALIDARG for an object that is no search options; a failing read is
// the answer. An option never set means no.
HRESULT IsSearchInSteps(IUnknown* options, bool* inSteps);
