/*
 * Builds the request that asks which of the given ids are on public or private dashboard pages.
 * The ids are joined into one text, then the segment is found by its type and name. The request is
 * filled last, so a failure on the way leaves it untouched.
 */
#include "client/entities/releases/analysis_rules/pages_inclusion.h"

#include <string>

#include "client/entities/releases/analysis_rules/filtered_list.h"
#include "client/entities/releases/analysis_rules/parent_segment.h"
#include "platform/com/com_ptr.h"

namespace analysis {

HRESULT PagesInclusionRequest(const CRemApiLinkXPtr& link, IList* ids, bool publicPagesOnly, const char16_t* table,
                              const char16_t* segmentColumn, CFrec& request) {
  if (!ids) return E_POINTER;
  LONG count = 0;
  HRESULT hr = ids->get_Count(&count);
  if (FAILED(hr)) return hr;
  // S_FALSE is a success code: callers must compare with S_OK to know whether the request was
  // filled.
  if (count < 1) return S_FALSE;
  std::u16string joined;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = ids->get_Item(i, &item))) return hr;
    VARIANT number;
    VariantInit(&number);
    // Ids may come in different types: the text "12" and the number 7 give "12,7". One that does
    // not convert to a 32-bit number fails the whole request.
    hr = VariantChangeType(&number, &item, 0, VT_I4);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
    if (!joined.empty()) joined += u',';
    joined += CBstr(number.lVal).View();
  }
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> segments;
  if (FAILED(hr = asking.GetAnalysisSegmentFactory(&segments))) return hr;
  CComPtr<IList> found;
  if (FAILED(hr = FilteredList(segments.get(),
                               {{u"AS_EXTENSION", u"ANALYSIS"}, {u"AS_NAME", publicPagesOnly ? u"Public" : u"Private"}},
                               &found))) {
    return hr;
  }
  CComPtr<IDispatch> segment;
  // When no segment matches, this returns the "Node not found." error; with several, the first is
  // used.
  if (FAILED(hr = FirstItem(found.get(), &segment))) return hr;
  LONG segmentId = 0;
  bool isPublic = false;
  if (FAILED(hr = ReadSegment(segment.get(), segmentId, isPublic))) return hr;
  request.Add(u"TABLE_NAME", table);
  request.Add(u"IDS", CBstr(joined));
  request.AddLong(segmentColumn, segmentId);
  return S_OK;
}

}  // namespace analysis
