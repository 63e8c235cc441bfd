// Throughput of the record text on a realistic list answer: about 10 MB of
// records of ~30 items each, short values quoted and long ones
// length-prefixed. One run measures, on the same generated answer, the
// shared units' reader and writer in the byte build and the UTF-16 build
// and the client core's record, each alternating with a plain memcpy of
// the text's bytes, and prints each one's share of memcpy bandwidth; and
// the cost of a name lookup as records grow.
#include <benchmark/benchmark.h>
#include <time.h>
#include <malloc.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/support/thread_clock.h"
#include "client/core/records/frec.h"
#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"

namespace {

using qv::bench::ThreadSeconds;
using qv::bench::ThreadSecondsSince;

template <typename Ch>
using Record = std::vector<std::pair<std::basic_string<Ch>, std::basic_string<Ch>>>;
template <typename Ch>
using Answer = std::vector<Record<Ch>>;

constexpr std::size_t kTargetChars = 10u << 20;

// Every iteration allocates and frees texts of megabytes. Left to itself the
// allocator hands such blocks back to the system and takes fresh pages the
// next time, and on a virtual machine those page faults would outweigh the
// work measured and make each figure depend on what ran before it. Freed
// memory stays in the process instead, as it would in a long-running client.
const bool kKeepFreedMemory = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  return true;
}();

std::uint32_t Next(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// A list answer of defects: the names of a defect table's columns, three in
// four values short, the others running text of 40 to 640 characters.
const Answer<char>& ListAnswer() {
  static const Answer<char> answer = [] {
    static const char* kNames[] = {"bg_bug_id", "bg_status", "bg_severity", "bg_priority", "bg_summary",
                                   "bg_description", "bg_detected_by", "bg_responsible", "bg_project",
                                   "bg_detection_date", "bg_closing_date", "bg_reproducible", "bg_subject",
                                   "bg_cycle_id", "bg_test_reference", "bg_user_01", "bg_user_02",
                                   "bg_user_03", "bg_dev_comments", "bg_estimated_fix_time",
                                   "bg_actual_fix_time", "bg_planned_closing_ver", "bg_detected_in_rel",
                                   "bg_target_rel", "bg_vts", "bg_has_change", "bg_run_reference",
                                   "bg_step_reference", "bg_to_mail", "bg_attachment"};
    static const char* kShort[] = {"Open", "Closed", "2-Medium", "Y", "N", "alice_admin", "2024-03-01",
                                   "12345", "Fixed", "3 - High"};
    const std::string words = "the quick brown fox jumps over the lazy dog while a test set runs overnight ";
    Answer<char> out;
    std::uint32_t state = 12345;
    std::size_t chars = 0;
    while (chars < kTargetChars) {
      Record<char> r;
      for (const char* name : kNames) {
        std::string value;
        if (Next(state) % 4 == 0) {
          const std::size_t len = 40 + Next(state) % 600;
          while (value.size() < len) value += words;
          value.resize(len);
        } else {
          value = kShort[Next(state) % 10];
        }
        chars += std::strlen(name) + value.size() + 8;
        r.emplace_back(name, std::move(value));
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return answer;
}

const Answer<char16_t>& WideListAnswer() {
  static const Answer<char16_t> answer = [] {
    Answer<char16_t> out;
    for (const Record<char>& r : ListAnswer()) {
      out.emplace_back();
      for (const auto& [n, v] : r) out.back().emplace_back(qv::text::Utf8ToUtf16(n), qv::text::Utf8ToUtf16(v));
    }
    return out;
  }();
  return answer;
}

template <typename Ch>
const Answer<Ch>& TypedListAnswer() {
  if constexpr (sizeof(Ch) == 1)
    return ListAnswer();
  else
    return WideListAnswer();
}

// The shared units' reader and writer, in the build of character type Ch.
template <typename Ch>
struct SharedRecord {
  using Text = std::basic_string<Ch>;

  static constexpr const char* kName = sizeof(Ch) == 1 ? "shared, byte build" : "shared, UTF-16 build";

  template <typename Use>
  static void WriteThen(const Answer<Ch>& answer, Use use) {
    qv::shared::TQvFileRecT<Ch> rec(true);
    rec.OpenString({});
    for (const auto& r : answer) {
      rec.ClearAttrs();
      for (const auto& [n, v] : r) rec.AddAttr(n, v);
      rec.WriteRecord();
    }
    use(rec.GetString());
  }
  static Text Write(const Answer<Ch>& answer) {
    Text text;
    WriteThen(answer, [&](const Text& written) { text = written; });
    return text;
  }
  // The writer hands its text out by reference: nothing to copy.
  static std::size_t WrittenSize(const Answer<Ch>& answer) {
    std::size_t size = 0;
    WriteThen(answer, [&](const Text& written) { size = written.size(); });
    return size;
  }
  // Every record, and one item of each looked up, as a caller reads a list.
  static std::size_t Read(const Text& text) {
    static const Text status = Name("BG_STATUS");
    qv::shared::TQvFileRecT<Ch> rec(true);
    rec.OpenString(text);
    std::size_t records = 0;
    while (rec.ReadRecord()) {
      benchmark::DoNotOptimize(rec.GetAttr(status));
      ++records;
    }
    return records;
  }
  static std::string_view Bytes(const Text& text) {
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Ch)};
  }

  struct Lookup {
    qv::shared::TQvRecordT<Ch> record;
    void Add(const Text& name) { record.Add(name, Name("value")); }
    int IndexOf(const Text& name) const { return record.IndexOf(name); }
  };
  static Text Name(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }
};

// The client core's record (UTF-16, its own writer form).
struct ClientRecord {
  using Text = CBstr;
  static constexpr const char* kName = "client core";

  static Text Write(const Answer<char16_t>& answer) {
    CFrec writer;
    for (const auto& r : answer) {
      for (const auto& [name, value] : r) writer.Add(name, value);
      writer.EndRecord();
    }
    return writer.GetText();
  }
  // The record hands its text out as a copy, which callers cannot avoid.
  static std::size_t WrittenSize(const Answer<char16_t>& answer) { return Write(answer).View().size(); }
  static std::size_t Read(const Text& text) {
    CFrec reader(text);
    std::size_t records = 0;
    while (reader.ReadRecord() == 1) {
      benchmark::DoNotOptimize(reader.Get(u"BG_STATUS").View().data());
      ++records;
    }
    return records;
  }
  static std::string_view Bytes(const Text& text) {
    return {reinterpret_cast<const char*>(text.View().data()), text.View().size() * sizeof(char16_t)};
  }

  struct Lookup {
    CFrec record;
    void Add(const std::u16string& name) { record.Add(name, u"value"); }
    int IndexOf(const std::u16string& name) const { return record.IndexOf(name); }
  };
  static std::u16string Name(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }
};

template <typename Impl>
struct CharOf {
  using Type = char16_t;
};
template <typename Ch>
struct CharOf<SharedRecord<Ch>> {
  using Type = Ch;
};

// Each implementation's text of the one answer, written once.
template <typename Impl>
const typename Impl::Text& SampleText() {
  static const typename Impl::Text text = Impl::Write(TypedListAnswer<typename CharOf<Impl>::Type>());
  return text;
}

// The share of memcpy bandwidth, in percent: the time memcpy takes for the
// text's bytes over the time the reader (or writer) takes for the same
// text. Each iteration copies the bytes and then reads (or writes) them, so
// both see the same machine load.
std::map<std::string, double>& Shares() {
  static std::map<std::string, double> shares;
  return shares;
}


template <typename Impl, typename Work>
void AgainstMemcpy(benchmark::State& state, const char* what, Work work) {
  const std::string_view bytes = Impl::Bytes(SampleText<Impl>());
  std::vector<char> target(bytes.size());
  double copying = 0;
  double working = 0;
  for (auto _ : state) {
    auto start = ThreadSeconds();
    std::memcpy(target.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
    copying += ThreadSecondsSince(start);
    start = ThreadSeconds();
    work();
    const double spent = ThreadSecondsSince(start);
    working += spent;
    state.SetIterationTime(spent);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  const double share = 100.0 * copying / working;
  state.counters["share_of_memcpy_pct"] = share;
  Shares()[std::string(Impl::kName) + " " + what] = share;
}

template <typename Impl>
void BM_Read(benchmark::State& state) {
  const auto& text = SampleText<Impl>();
  std::size_t records = 0;
  AgainstMemcpy<Impl>(state, "read", [&] { records += Impl::Read(text); });
  state.counters["records"] = static_cast<double>(records) / static_cast<double>(state.iterations());
}

template <typename Impl>
void BM_Write(benchmark::State& state) {
  const auto& answer = TypedListAnswer<typename CharOf<Impl>::Type>();
  AgainstMemcpy<Impl>(state, "write", [&] { benchmark::DoNotOptimize(Impl::WrittenSize(answer)); });
}

// Lookup cost by item count: flat, not growing with the record.
template <typename Impl>
void BM_LookupByName(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  typename Impl::Lookup lookup;
  std::vector<decltype(Impl::Name(""))> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(Impl::Name("column_name_" + std::to_string(i)));
    lookup.Add(names.back());
  }
  std::uint32_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(lookup.IndexOf(names[Next(seed) % names.size()]));
}

using SharedBytes = SharedRecord<char>;
using SharedWide = SharedRecord<char16_t>;

#define QV_RECORD_BENCHMARKS(Impl)                                                      \
  BENCHMARK_TEMPLATE(BM_Read, Impl)->UseManualTime()->Unit(benchmark::kMillisecond);  \
  BENCHMARK_TEMPLATE(BM_Write, Impl)->UseManualTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK_TEMPLATE(BM_LookupByName, Impl)->Arg(8)->Arg(30)->Arg(1024)->Arg(16384)

QV_RECORD_BENCHMARKS(SharedBytes);
QV_RECORD_BENCHMARKS(SharedWide);
QV_RECORD_BENCHMARKS(ClientRecord);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nshare of memcpy bandwidth on the same bytes:\n");
  for (const auto& [name, share] : Shares()) std::printf("  %-24s %5.1f%%\n", name.c_str(), share);
  return 0;
}
