#pragma once
// What a factory's list fetch hands around: the caller's filter and fields
// and the outputs the answer fills (keys, in-filter flags, the server's
// total), and the grouping items of a grouped answer.
#include <map>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

// Reads the grouping items of a grouped list answer: the grouping manager
// that asked for the list hands its reader in as the grouping context.
class IGroupingItemReader {
 public:
  virtual ~IGroupingItemReader() = default;
  // Makes the group item whose first record the answer has just read (it
  // reads the rest of the group itself); more: the answer holds records
  // after the group, the next of them read already.
  virtual HRESULT ReadGroup(CFrec& answer, const std::map<LONG, CBstr>& groupingFields, IDispatch** item,
                            bool& more) = 0;
};

struct FetchListParams {
  FetchListParams(const CBstr& filterText, const CBstr& fieldsText) : filter(filterText), fields(fieldsText) {}

  CBstr filter;
  CBstr fields;
  // Outputs: one key (VT_I4) and one flag per item, in answer order.
  std::vector<VARIANT> keys;
  std::vector<bool> inFilter;
  IGroupingItemReader* grouping = nullptr;
  // The server's TOTAL_RESULTS_COUNT; -1 when it sent none.
  LONG total = -1;

  ~FetchListParams() {
    for (VARIANT& key : keys) VariantClear(&key);
  }
  FetchListParams(const FetchListParams&) = delete;
  FetchListParams& operator=(const FetchListParams&) = delete;
};

// The answer a FetchList got, for ReadListAnswer.
struct CFillFieldsParams {
  CFillFieldsParams(FetchListParams& fetch, const CBstr& answerText)
      : params(fetch), answer(answerText), requestFilter(fetch.filter) {}

  FetchListParams& params;
  const CBstr& answer;
  // What BuildListRequest found.
  bool groupingRequested = false;
  std::map<LONG, CBstr> groupingFields;
  // The filter the grouped list is cached under ("GROUPING" + it, without
  // a leading "[force_refresh]"); the fetch's filter unless set.
  CBstr requestFilter;
};
