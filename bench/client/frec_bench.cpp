// Throughput of the client's record on a realistic list answer: about 10 MB
// of records of ~30 items each, short values and long ones (which are
// length-prefixed), read and written, beside a plain memcpy of the same
// bytes; and the cost of a name lookup as records grow.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/core/frec.h"

namespace {

using Record = std::vector<std::pair<std::u16string, std::u16string>>;

// 10 MB counted in two-byte units: 10,485,760 / 2 = 5,242,880.
constexpr std::size_t kTargetUnits = (10u << 20) / sizeof(char16_t);

// A linear congruential step; unsigned overflow wraps by definition. The low bits of such a
// generator repeat after very few steps, and callers take small remainders, so the lowest 8 bits
// are dropped.
std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Built on the first call and kept until exit. The fixed seed gives the same records in every run,
// so results can be compared.
const std::vector<Record>& Records() {
  static const std::vector<Record> records = [] {
    static const char16_t* kNames[] = {
        u"BG_BUG_ID",         u"BG_STATUS",          u"BG_SEVERITY",       u"BG_PRIORITY",
        u"BG_SUMMARY",        u"BG_DESCRIPTION",     u"BG_DETECTED_BY",    u"BG_RESPONSIBLE",
        u"BG_PROJECT",        u"BG_DETECTION_DATE",  u"BG_CLOSING_DATE",   u"BG_REPRODUCIBLE",
        u"BG_SUBJECT",        u"BG_CYCLE_ID",        u"BG_TEST_REFERENCE", u"BG_USER_01",
        u"BG_USER_02",        u"BG_USER_03",         u"BG_DEV_COMMENTS",   u"BG_ESTIMATED_FIX_TIME",
        u"BG_ACTUAL_FIX_TIME", u"BG_PLANNED_CLOSING_VER", u"BG_DETECTED_IN_REL", u"BG_TARGET_REL",
        u"BG_VTS",            u"BG_HAS_CHANGE",      u"BG_RUN_REFERENCE",  u"BG_STEP_REFERENCE",
        u"BG_TO_MAIL",        u"BG_ATTACHMENT"};
    static const char16_t* kShort[] = {u"Open", u"Closed", u"2-Medium", u"Y", u"N", u"alice_admin",
                                       u"2024-03-01", u"12345", u"Fixed", u"3 - High"};
    const std::u16string words = u"the quick brown fox jumps over the lazy dog while a test set runs overnight ";
    std::vector<Record> out;
    std::uint32_t state = 12345;
    std::size_t units = 0;
    // Whole records are added until the target is reached, so the last one may overshoot it.
    while (units < kTargetUnits) {
      Record r;
      for (const char16_t* name : kNames) {
        std::u16string value;
        // About one value in four is long, from 40 to 639 units; the others come from the short
        // list.
        if (Next(state) % 4 == 0) {
          const std::size_t len = 40 + Next(state) % 600;
          while (value.size() < len) value += words;
          value.resize(len);
        } else {
          value = kShort[Next(state) % 10];
        }
        // The 8 is a flat allowance per item beyond its name and value, so this size is an
        // estimate. Throughput is computed from the real text instead.
        units += std::char_traits<char16_t>::length(name) + value.size() + 8;
        r.emplace_back(name, std::move(value));
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return records;
}

// The records written once by CFrec itself, shared by the copy and the read benchmarks.
const CBstr& Text() {
  static const CBstr text = [] {
    CFrec writer;
    for (const Record& r : Records()) {
      for (const auto& [name, value] : r) writer.Add(name, value);
      writer.EndRecord();
    }
    return writer.GetText();
  }();
  return text;
}

std::int64_t Bytes(const CBstr& text) { return static_cast<std::int64_t>(text.View().size() * sizeof(char16_t)); }

void BM_Memcpy(benchmark::State& state) {
  const CBstr& text = Text();
  std::vector<char16_t> target(text.View().size());
  for (auto _ : state) {
    std::memcpy(target.data(), text.View().data(), text.View().size() * sizeof(char16_t));
    // Without these two barriers the compiler could drop a copy whose result is never read.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * Bytes(text));
}

// Reading an answer: every record, and one item of each looked up.
void BM_ReadRecords(benchmark::State& state) {
  const CBstr& text = Text();
  std::size_t records = 0;
  for (auto _ : state) {
    // A reader moves forward through its text, so each pass needs a new one.
    CFrec reader(text);
    while (reader.ReadRecord() == 1) {
      // The name is asked for in lower case although the records were written with upper-case
      // names.
      benchmark::DoNotOptimize(reader.Get(u"bg_status").View().data());
      ++records;
    }
  }
  state.SetBytesProcessed(state.iterations() * Bytes(text));
  // The count spans all iterations, so dividing gives the records of one pass.
  state.counters["records"] = static_cast<double>(records) / static_cast<double>(state.iterations());
}

void BM_WriteRecords(benchmark::State& state) {
  for (auto _ : state) {
    CFrec writer;
    for (const Record& r : Records()) {
      for (const auto& [name, value] : r) writer.Add(name, value);
      writer.EndRecord();
    }
    benchmark::DoNotOptimize(writer);
  }
  // Counted in bytes of the finished text, the same figure as for reading, which makes the two
  // throughputs comparable.
  state.SetBytesProcessed(state.iterations() * Bytes(Text()));
}

// Lookup cost by item count: flat once records grow large.
void BM_LookupByName(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  CFrec record;
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) {
    const std::string n = "COLUMN_NAME_" + std::to_string(i);
    // The names are plain ASCII, so widening char by char is exact.
    names.emplace_back(n.begin(), n.end());
    record.Add(names.back(), u"value");
  }
  std::uint32_t seed = 1;
  // Every lookup asks for a name that exists, in pseudo-random order. The names are built
  // beforehand, so only the generator step is timed along with the lookup.
  for (auto _ : state) benchmark::DoNotOptimize(record.IndexOf(names[Next(seed) % names.size()]));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);
// The size 30 matches the item count of the records used above.
BENCHMARK(BM_LookupByName)->Arg(8)->Arg(30)->Arg(64)->Arg(1024)->Arg(16384);

}  // namespace
