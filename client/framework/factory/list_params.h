#pragma once
// What a factory's list fetch hands around: the caller's filter and fields
// and the outputs the answer fills (keys, in-filter flags, the server's
// total), and the grouping items of a grouped answer; and how NewList reads
// the filter text it is given.
#include <map>
#include <string_view>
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

// The record a list fetch is handed, in this order: the filter text, the
// fields to fetch, the keys and in-filter flags it fills, the grouping of
// the query and the server's total. keepHierarchy tells the list made of
// it to keep the flags (its text asked for the items' ancestors).
struct FetchListParams {
  FetchListParams(const CBstr& filterText, const CBstr& fieldsText) : filter(filterText), fields(fieldsText) {}

  CBstr filter;
  CBstr fields;
  // Outputs: one key (VT_I4) and one flag per item, in answer order; the
  // flag is false for an item the server sent only to keep a hierarchy
  // whole (NOT_IN_FILTER).
  std::vector<VARIANT> keys;
  std::vector<bool> inFilter;
  IGroupingItemReader* grouping = nullptr;
  // The server's TOTAL_RESULTS_COUNT; -1 when it sent none.
  LONG total = -1;
  bool keepHierarchy = false;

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
  // The answer itself, when its owner reads nothing of it afterwards: the
  // reader takes the text over instead of copying a large answer once more.
  CBstr* answerToTake = nullptr;
  // What BuildListRequest found.
  bool groupingRequested = false;
  std::map<LONG, CBstr> groupingFields;
  // The filter the grouped list is cached under ("GROUPING" + it, without
  // a leading "[force_refresh]"); the fetch's filter unless set.
  CBstr requestFilter;
};

// A filter text as NewList reads it. Two markers may lead it, recognised in
// this order and in any case: "[force_refresh]" (past the list cache, the
// table's cached lists dropped) and "[include_step_params]" (the fetch gets
// the text with this marker still on it). What is left is the list's text
// and its key in the list cache. The filters' own rule says whether the
// text as given is "[empty]" (no fetch at all) and whether its list passes
// the cache by: "[empty]", texts that start with "[unattached]",
// "[coverage]" or "[Special]", and texts without "[Filter]" are fetched
// every time and never kept.
struct NewListText {
  static NewListText Read(const CBstr& given);

  CBstr text;
  // The text from "[include_step_params]" on; set with stepParams.
  CBstr stepText;
  bool force = false;
  bool stepParams = false;
  bool keepHierarchy = false;
  bool skipCache = false;
  bool empty = false;
};
