#pragma once
// The request of one Excel report query: the query's own fields (the
// report's AI_ID and SHEET, or the QUERY of a trial), then LIMIT and
// PARAMS, one record of NAME and VALUE per parameter in name order. The
// values travel only there: the server binds them, nothing is spliced
// into the query.
#include <string_view>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

// The parameters by name, letter case ignored: a name set again in another
// case keeps its first spelling and takes the new value.
class ExcelQueryParams {
 public:
  void Set(const CBstr& name, const CBstr& value);
  // The PARAMS text: empty without parameters.
  CBstr Text() const;

 private:
  FrecMap values_;
};

using ExcelQueryFields = std::vector<std::pair<std::u16string_view, CBstr>>;

CBstr ExcelQueryRequest(const ExcelQueryFields& own, LONG limit, const ExcelQueryParams& params);
