// HtmlToPlainText on memo text a server or another user wrote: plain text
// is the baseline, and text full of "<" or "&" that never closes, or of
// division ends after one break, must cost about the same per character.
// Each hostile row reports its time per character over the plain row's as
// "vs_plain".
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "client/core/text/html_text.h"

namespace {

std::u16string Repeated(std::u16string_view unit, std::size_t length) {
  std::u16string text;
  while (text.size() < length) text += unit;
  text.resize(length);
  return text;
}

// The best of several rounds after a warm-up one: the ratio compares the
// work, not a cold cache or a busy neighbour.
double NanosPerChar(const std::u16string& text) {
  benchmark::DoNotOptimize(HtmlToPlainText(text.c_str()));
  double best = 0;
  for (int round = 0; round < 7; ++round) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(HtmlToPlainText(text.c_str()));
    const double spent = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (round == 0 || spent < best) best = spent;
  }
  return best / static_cast<double>(text.size());
}

void Run(benchmark::State& state, std::u16string_view unit) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::u16string text = Repeated(unit, length);
  const std::u16string plain = Repeated(u"plain memo text ", length);
  for (auto _ : state) benchmark::DoNotOptimize(HtmlToPlainText(text.c_str()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * length));
  state.counters["vs_plain"] = NanosPerChar(text) / NanosPerChar(plain);
}

void PlainText(benchmark::State& state) { Run(state, u"plain memo text "); }
void UnclosedTags(benchmark::State& state) { Run(state, u"<"); }
void UnendedEntities(benchmark::State& state) { Run(state, u"&"); }
void DivisionEndsAfterOneBreak(benchmark::State& state) { Run(state, u" </div>"); }

BENCHMARK(PlainText)->Arg(10000)->Arg(100000);
BENCHMARK(UnclosedTags)->Arg(10000)->Arg(100000);
BENCHMARK(UnendedEntities)->Arg(10000)->Arg(100000);
BENCHMARK(DivisionEndsAfterOneBreak)->Arg(10000)->Arg(100000);

}  // namespace
