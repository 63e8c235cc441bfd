/*
 * Collects named parameters and packs them, as one nested record text, into a request after the
 * query's own fields and the limit.
 */
#include "client/entities/releases/excel_reports/excel_query_request.h"

void ExcelQueryParams::Set(const CBstr& name, const CBstr& value) {
  const auto found = values_.find(name);
  if (found != values_.end()) {
    found->second = value;
    return;
  }
  values_.emplace(name, value);
}

CBstr ExcelQueryParams::Text() const {
  CFrec records;
  for (const auto& [name, value] : values_) {
    records.Add(u"NAME", name);
    records.Add(u"VALUE", value);
    // Closes this parameter's record, so that the next NAME and VALUE pair starts a record of its
    // own.
    records.EndRecord();
  }
  return records.GetText();
}

CBstr ExcelQueryRequest(const ExcelQueryFields& own, LONG limit, const ExcelQueryParams& params) {
  CFrec request;
  for (const auto& [name, value] : own) request.Add(name, value);
  request.AddLong(u"LIMIT", limit);
  request.Add(u"PARAMS", params.Text());
  return request.WriteText();
}
