// Throughput of the record text on a realistic list answer: about 10 MB of
// records of ~30 items each, short values quoted and long ones
// length-prefixed, in the byte build and the UTF-16 build, beside a plain
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"

namespace {

using Record = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kTargetBytes = 10u << 20;

std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

const std::vector<Record>& Records() {
  static const std::vector<Record> records = [] {
    static const char* kNames[] = {"bg_bug_id", "bg_status", "bg_severity", "bg_priority", "bg_summary",
                                   "bg_description", "bg_detected_by", "bg_responsible", "bg_project",
                                   "bg_detection_date", "bg_closing_date", "bg_reproducible", "bg_subject",
                                   "bg_cycle_id", "bg_test_reference", "bg_user_01", "bg_user_02",
                                   "bg_user_03", "bg_dev_comments", "bg_estimated_fix_time",
                                   "bg_actual_fix_time", "bg_planned_closing_ver", "bg_detected_in_rel",
                                   "bg_target_rel", "bg_vts", "bg_has_change", "bg_run_reference",
                                   "bg_step_reference", "bg_to_mail", "bg_attachment"};
    static const char* kShort[] = {"Open", "Closed", "2-Medium", "Y", "N", "alice_admin", "2024-03-01",
                                   "12345", "Fixed", "3-High"};
    const std::string words = "the quick brown fox jumps over the lazy dog while a test set runs overnight ";
    std::vector<Record> out;
    std::uint32_t state = 12345;
    std::size_t bytes = 0;
    while (bytes < kTargetBytes) {
      Record r;
      for (const char* name : kNames) {
        std::string value;
        if (Next(state) % 4 == 0) {
          const std::size_t len = 40 + Next(state) % 600;
          while (value.size() < len) value += words;
          value.resize(len);
        } else {
          value = kShort[Next(state) % 10];
        }
        bytes += std::strlen(name) + value.size() + 8;
        r.emplace_back(name, std::move(value));
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return records;
}

template <typename Ch>
std::basic_string<Ch> Convert(const std::string& s);
template <>
std::string Convert<char>(const std::string& s) {
  return s;
}
template <>
std::u16string Convert<char16_t>(const std::string& s) {
  return qv::text::Utf8ToUtf16(s);
}

template <typename Ch>
const std::vector<std::vector<std::pair<std::basic_string<Ch>, std::basic_string<Ch>>>>& TypedRecords() {
  static const auto records = [] {
    std::vector<std::vector<std::pair<std::basic_string<Ch>, std::basic_string<Ch>>>> out;
    for (const Record& r : Records()) {
      out.emplace_back();
      for (const auto& [n, v] : r) out.back().emplace_back(Convert<Ch>(n), Convert<Ch>(v));
    }
    return out;
  }();
  return records;
}

template <typename Ch>
const std::basic_string<Ch>& Text() {
  static const std::basic_string<Ch> text = [] {
    qv::shared::TQvFileRecT<Ch> rec(true);
    rec.OpenString({});
    for (const auto& r : TypedRecords<Ch>()) {
      rec.ClearAttrs();
      for (const auto& [n, v] : r) rec.AddAttr(n, v);
      rec.WriteRecord();
    }
    return rec.GetString();
  }();
  return text;
}

template <typename Ch>
void BM_ReadRecords(benchmark::State& state) {
  const auto& text = Text<Ch>();
  const std::basic_string<Ch> status = Convert<Ch>("BG_STATUS");
  std::size_t records = 0;
  for (auto _ : state) {
    qv::shared::TQvFileRecT<Ch> rec(true);
    rec.OpenString(text);
    while (rec.ReadRecord()) {
      benchmark::DoNotOptimize(rec.GetAttr(status));
      ++records;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(Ch)));
  state.counters["records"] = static_cast<double>(records) / static_cast<double>(state.iterations());
}

template <typename Ch>
void BM_WriteRecords(benchmark::State& state) {
  const auto& records = TypedRecords<Ch>();
  std::size_t size = 0;
  for (auto _ : state) {
    qv::shared::TQvFileRecT<Ch> rec(true);
    rec.OpenString({});
    for (const auto& r : records) {
      rec.ClearAttrs();
      for (const auto& [n, v] : r) rec.AddAttr(n, v);
      rec.WriteRecord();
    }
    size = rec.GetString().size();
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * sizeof(Ch)));
}

template <typename Ch>
void BM_Memcpy(benchmark::State& state) {
  const auto& text = Text<Ch>();
  std::vector<Ch> target(text.size());
  for (auto _ : state) {
    std::memcpy(target.data(), text.data(), text.size() * sizeof(Ch));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(Ch)));
}

// Lookup cost by item count: flat, not growing with the record.
void BM_LookupByName(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  qv::shared::TQvRecord record;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back("column_name_" + std::to_string(i));
    record.Add(names.back(), "value");
  }
  std::uint32_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(record.IndexOf(names[Next(seed) % names.size()]));
}

BENCHMARK(BM_Memcpy<char>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords<char>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecords<char>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy<char16_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords<char16_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecords<char16_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupByName)->Arg(8)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
