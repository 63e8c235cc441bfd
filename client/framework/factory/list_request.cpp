// The list request a factory sends for a filter: the grouping wrapper
// unwrapped, the fetch limit and limit records cut out of the filter and
// sent as entries of their own, the fields to fetch with the limit.
#include <string>

#include "client/core/text/value_text.h"
#include "client/framework/factory/base_factory.h"
#include "platform/text/case.h"

namespace {

bool ContainsNoCase(std::u16string_view text, std::u16string_view part) {
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (qv::text::EqualsNoCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

std::u16string_view Trimmed(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Finds the first record from the filter's first "{" on that holds the
// entry; its value, and the record's own text cut out of the filter.
bool CutRecordWith(CBstr& filter, std::u16string_view entry, CBstr& value) {
  const std::size_t brace = filter.Str().find(u'{');
  if (brace == std::u16string::npos) return false;
  CFrec reader{CBstr(filter.View().substr(brace))};
  while (reader.ReadRecord() == 1) {
    if (!reader.Exists(entry)) continue;
    value = reader.Get(entry);
    const CBstr written = reader.WriteText();
    const std::u16string_view own = Trimmed(written.View());
    std::u16string text = filter.Str();
    const std::size_t at = text.find(own);
    if (at != std::u16string::npos) text.erase(at, own.size());
    filter = CBstr(std::move(text));
    return true;
  }
  return false;
}

}  // namespace

bool CBaseFactory::BuildListRequest(const CBstr& filterText, const CBstr& fields, LONG limit, CFrec& request,
                                    std::map<LONG, CBstr>& groupingFields) {
  bool grouping = false;
  std::u16string_view copy = filterText.View();
  if (copy.size() >= 8 && qv::text::EqualsNoCase(copy.substr(0, 8), u"GROUPING")) copy.remove_prefix(8);

  CBstr filter = filterText;
  if (copy.empty() || copy.front() == u'{') {
    CFrec wrapper{CBstr(copy)};
    if (wrapper.ReadRecord() == 1 && wrapper.Exists(u"GROUPING") && wrapper.Exists(u"FILTER")) {
      filter = wrapper.Get(u"FILTER");
      const CBstr levels = wrapper.Get(u"GROUPING");
      request.Add(u"GROUPING", levels);
      CFrec reader(levels);
      LONG level = 0;
      while (reader.ReadRecord() == 1) groupingFields[level++] = reader.Get(u"FIELD");
      grouping = true;
    } else {
      filter = CBstr();
    }
  }

  const bool hasBrace = filter.Str().find(u'{') != std::u16string::npos;
  if (hasBrace && ContainsNoCase(filter.View(), u"[Filter]")) {
    CBstr fetchLimit;
    if (CutRecordWith(filter, u"FETCH_LIMIT", fetchLimit)) request.Add(u"FETCH_LIMIT", fetchLimit);
  }
  if (filter.Str().find(u'{') != std::u16string::npos && filter.Str().find(u"[Filter]") != std::u16string::npos) {
    CBstr limitText;
    if (CutRecordWith(filter, u"LIMIT", limitText)) limit = StrToLong(limitText);
  }
  request.Add(u"IDS", filter);
  if (!fields.IsEmpty()) {
    request.Add(u"FIELDS", fields);
    request.AddLong(u"LIMIT", limit);
  }
  return grouping;
}
