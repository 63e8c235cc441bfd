// Reads arbitrary UTF-16 text (little-endian units) as a field query over
// a small set of field descriptions and checks that the selection names
// known fields once each, in the descriptions' order, and that the cached
// answer of the same query is the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/framework/fields/system_field_columns.h"
#include "client/framework/fields/system_fields.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<CBstr> Row(const char16_t* column, const char16_t* table, const char16_t* active) {
  std::vector<CBstr> row(qv::fields::kSystemFieldColumnCount);
  row[0] = CBstr(column);
  row[qv::fields::SystemFieldColumnPosition(CBstr(u"SF_TABLE_NAME"))] = CBstr(table);
  row[qv::fields::SystemFieldColumnPosition(CBstr(u"SF_IS_ACTIVE"))] = CBstr(active);
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const std::vector<std::vector<CBstr>> rows = {Row(u"BG_STATUS", u"BUG", u"Y"), Row(u"BG_USER_01", u"BUG", u"N"),
                                                Row(u"TS_NAME", u"TEST", u"")};
  const auto fields = std::make_shared<CSystemFields>(CRemApiLinkXPtr(), 0, rows);
  const CBstr query(units);
  std::vector<CBstr> first;
  fields->GetTableFields(query, first);
  std::size_t next = 0;
  for (const CBstr& name : first) {
    while (next < rows.size() && !(rows[next][0] == name)) ++next;
    Check(next < rows.size());
    ++next;
  }
  std::vector<CBstr> second;
  fields->GetTableFields(query, second);
  Check(first == second);
  return 0;
}
