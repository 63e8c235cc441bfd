// Reads arbitrary text as each of the traceability matrix's answers:
// reading must end, every row read must hold as many ids as rows, and the
// objects must answer their members.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/entities/requirements/traceability/matrix_records.h"
#include "platform/com/com_ptr.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

LONG CountOf(IList* list) {
  LONG count = -1;
  Check(SUCCEEDED(list->get_Count(&count)));
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CBstr text(qv::text::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size)));
  CComPtr<IList> rows, statistics, linked;
  CVariantList::CreateList(&rows);
  CVariantList::CreateList(&statistics);
  CVariantList::CreateList(&linked);
  std::vector<LONG> ids;
  ReadMatrixAnswer(text, rows.get(), statistics.get(), ids);
  Check(CountOf(rows.get()) == static_cast<LONG>(ids.size()));
  CountOf(statistics.get());
  ReadAllLinkedEntitiesAnswer(text, linked.get());
  CountOf(linked.get());
  CBstr table;
  std::vector<LONG> targets;
  ReadLinkedEntitiesAnswer(text, table, targets);
  return 0;
}
