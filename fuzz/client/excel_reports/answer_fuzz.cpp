// Reads arbitrary UTF-8 as the answer of a business-views report request
// and checks what the manager would hand on: an answer without a record
// gives nothing, one with a record gives the texts it carries and the
// flags the server's values set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/records/frec.h"
#include "client/entities/releases/excel_reports/business_views_requests.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const CBstr text(qv::text::Utf8ToUtf16(bytes));
  BusinessViewsAnswer answer;
  if (!ReadBusinessViewsAnswer(text, answer)) {
    Check(answer.Metadata.IsEmpty() && !answer.HasError && answer.TaskId == 0);
    return 0;
  }
  CFrec record(text);
  Check(record.ReadRecord() == 1);
  Check(answer.Metadata.View() == record.Get(u"RESULT_SET_METADATA").View());
  Check(answer.TaskDetails.View() == record.Get(u"REPORT_EXECUTION_TASK_DETAILS").View());
  Check(answer.HasError == record.Get(u"HAS_ERROR").EqualsNoCase(CBstr(u"Y")));
  return 0;
}
