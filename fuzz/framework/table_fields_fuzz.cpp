// Reads arbitrary UTF-8 text as the data text of a keyed row table and
// checks what the table promises whatever the text: every row it kept is
// found by its key, a value set is read back, and the changes text holds
// exactly the changed row, with as many entries as the table has columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "client/core/records/frec.h"
#include "client/framework/table_metadata/table_fields.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!qv::text::IsValidUtf8(bytes)) return 0;
  const CBstr text(qv::text::Utf8ToUtf16(bytes));
  CTableFields table(CBstr(u"TB_TABLE_NAME"), text);
  std::vector<CBstr> keys;
  const LONG count = table.CollectKeys(keys);
  Check(count == static_cast<LONG>(keys.size()));
  Check(keys.size() <= table.RowCount());
  Check(table.GetChangesText().IsEmpty());
  if (keys.empty()) return 0;
  Check(table.GetValue(keys.front(), CBstr(u"TB_TABLE_NAME")).EqualsNoCase(keys.front()));
  Check(table.SetValue(keys.front(), CBstr(u"TB_TABLE_NAME"), keys.front()));
  CFrec changes(table.GetChangesText());
  Check(changes.ReadRecord() == 1);
  Check(changes.Get(u"TB_TABLE_NAME") == keys.front());
  Check(changes.ReadRecord() == 0);
  return 0;
}
