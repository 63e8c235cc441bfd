// Reads arbitrary UTF-8 as the server's answer of a condition list,
// checking that a refused answer leaves the list without items and that a
// read one holds exactly one item per record of the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "client/core/records/frec.h"
#include "client/framework/factory_overrides/condition_list_reader.h"
#include "platform/automation/hresult.h"
#include "platform/locks/ranked.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CBstr answer(qv::text::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size)));
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "condition list"};
  std::vector<LONG> items{1};
  std::vector<LONG> ratios;
  const HRESULT hr = ReadConditionList({lock, items, ratios}, answer, GUID{});
  if (FAILED(hr)) {
    Check(items.empty());
    return 0;
  }
  std::size_t records = 0;
  CFrec reader(answer);
  while (reader.ReadRecord() == 1) ++records;
  Check(items.size() == records);
  Check(ratios.size() <= records);
  return 0;
}
