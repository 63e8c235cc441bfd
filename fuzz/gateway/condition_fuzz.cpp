// Reads arbitrary text (UTF-16, little-endian units) as the condition of
// one column of a list request to the gateway's project store. The first
// byte picks the column (a text, a number or a date column, with or
// without NO_CASE). Either the store refuses the condition, or its SQL runs:
// whatever the condition says, it only ever reaches SQLite as bound values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/gateway/project_store/project_store.h"

namespace {

using namespace qv::gateway;

ProjectStore& Store() {
  static ProjectStore* store = [] {
    auto* made = new ProjectStore({u"ann", u"2026-12-14"});
    made->AddTable({u"BUG",
                    u"BG_BUG_ID",
                    {{u"BG_SUMMARY", ColumnType::kText},
                     {u"BG_PRIORITY", ColumnType::kNumber},
                     {u"BG_DETECTION_DATE", ColumnType::kDate}},
                    u"",
                    u""});
    made->Insert(u"BUG", 1, {{u"BG_SUMMARY", u"it's"}, {u"BG_PRIORITY", u"2"}, {u"BG_DETECTION_DATE", u"2026-12-14"}});
    made->Insert(u"BUG", 2, {{u"BG_SUMMARY", u"x\" OR 1=1"}, {u"BG_PRIORITY", u"5"}});
    return made;
  }();
  return *store;
}

std::u16string LengthPrefixed(const std::u16string& value) {
  std::u16string out = u"\\";
  const char16_t* digits = u"0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) out += digits[(value.size() >> shift) & 0xF];
  return out + u"\\" + value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char16_t* const kColumns[] = {u"BG_SUMMARY", u"BG_PRIORITY", u"BG_DETECTION_DATE"};
  const std::u16string column = kColumns[data[0] % 3];
  std::u16string condition((size - 1) / 2, u'\0');
  for (std::size_t i = 0; i < condition.size(); ++i) {
    condition[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
  }
  ListRequest request;
  request.table = u"BUG";
  request.ids = u"[Filter]{\r\nColumnName:" + column + u",\r\nLogicalFilter:" + LengthPrefixed(condition) +
                ((data[0] & 4) ? u",\r\nNO_CASE:" : u"") + u"\r\n}\r\n";
  try {
    const ListAnswer answer = Store().List(request);
    if (answer.rows.size() > 2 || answer.total != static_cast<long long>(answer.rows.size())) std::abort();
  } catch (const BadCondition&) {
  } catch (const BadRequest&) {
  }
  return 0;
}
