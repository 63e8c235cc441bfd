/*
 * Keeps a locked map from function name to shared entry, plus one unnamed entry outside the map.
 * GetOrCreate and Item hand out shared pointers, so callers update or read an entry without
 * holding the map's lock. The unnamed entry stands in for an empty name or a bad index, and is
 * neither counted, dumped nor cleared.
 */
#include "transport/stats/vuvazad_statistics.h"

#include <cmath>

#include "platform/text/utf.h"
#include "shared/log/transport_log.h"

namespace qv::transport {
namespace {

std::u16string Number(long long value) { return qv::text::Utf8ToUtf16(std::to_string(value)); }

}  // namespace

TVuvazadStatistics::TVuvazadStatistics() : unnamed_(std::make_shared<TFunctionStatistics>(u"")) {}

std::shared_ptr<TFunctionStatistics> TVuvazadStatistics::GetOrCreate(std::u16string_view functionName) {
  // Needs no lock: the pointer is set in the constructor and not changed afterwards.
  if (functionName.empty()) return unnamed_;
  std::lock_guard lock(mutex_);
  auto found = entries_.find(functionName);
  // Search and insertion share one lock, so two first calls of a function get the same entry. The
  // spelling used first becomes the key.
  if (found == entries_.end())
    found = entries_.emplace(std::u16string(functionName), std::make_shared<TFunctionStatistics>(std::u16string(functionName))).first;
  return found->second;
}

int TVuvazadStatistics::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

std::shared_ptr<TFunctionStatistics> TVuvazadStatistics::Item(int index) const {
  std::lock_guard lock(mutex_);
  // Checked under the lock because Clear may have shortened the list since the caller asked for
  // Count.
  if (index < 0 || index >= static_cast<int>(entries_.size())) return unnamed_;
  return std::next(entries_.begin(), index)->second;
}

void TVuvazadStatistics::Clear() {
  std::lock_guard lock(mutex_);
  // Entries still held elsewhere live on, but the next GetOrCreate for that name makes a new one.
  entries_.clear();
}

std::vector<std::u16string> TVuvazadStatistics::DumpLines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::u16string> lines{u"--------------------- Statistics ------------------"};
  for (const auto& [name, entry] : entries_) {
    // Read once, so the zero test, the division and the printed total agree.
    const long long calls = entry->Calls;
    const long long average =
        calls == 0 ? 0 : static_cast<long long>(std::nearbyint(static_cast<double>(entry->TotalResponseBytes) / calls));
    lines.push_back(name);
    lines.push_back(u"Execution Time for First Call: " + Number(entry->FirstCallTime));
    lines.push_back(u"Execution Time for Last Call: " + Number(entry->LastCallTime));
    lines.push_back(u"Average Execution Time: " + Number(entry->AverageTime));
    lines.push_back(u"MaxBytesInResponse: " + Number(entry->MaxResponseBytes));
    lines.push_back(u"MinBytesInResponse: " + Number(entry->MinResponseBytes));
    lines.push_back(u"TotalBytesInResponse: " + Number(entry->TotalResponseBytes));
    lines.push_back(u"AverageBytesInResponse: " + Number(average));
    lines.push_back(u"Total Transactions count: " + Number(entry->Transactions));
    lines.push_back(u"Total Calls: " + Number(calls));
  }
  return lines;
}

void TVuvazadStatistics::LogStatistics() const {
  shared::TQvLoger& log = shared::TransportLog();
  if (!log.Enabled()) return;
  // DumpLines has released the mutex by the time the first line is logged.
  for (const std::u16string& line : DumpLines()) log.Log(line);
}

}  // namespace qv::transport
