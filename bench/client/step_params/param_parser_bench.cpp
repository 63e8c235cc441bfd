// Parameters of a long text: a text of about 100 characters per reference
// with as many distinct parameters as references (4 M characters and
// 40,000 at the largest), parsed, every parameter given a value, and the
// text evaluated. The time per character must stay flat from the smallest
// to the largest text; a text of stray start markers that never close must
// cost the same per character.
//
// Beside each size runs a baseline of plain standard containers of the
// same size: the text copied into a fresh string and a hash map of its
// names filled and asked once per reference. Where the baseline's cost per
// character grows as much as ours, the growth is the memory's (caches, and
// fresh blocks faulted in page by page), not the parser's.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/alternation.h"
#include "client/entities/test_plan/step_params/param_parser.h"

namespace {

using qv::test_plan::CParamParser;
using qv::test_plan::MarkerChoice;
using qv::test_plan::ParserSettings;

constexpr std::size_t kCharsPerReference = 100;

ParserSettings Settings() {
  ParserSettings settings;
  settings.startMarker = qv::test_plan::kHtmlStart;
  settings.endMarker = qv::test_plan::kHtmlEnd;
  settings.typeSeparator = u"?";
  settings.defaultType = u"Text";
  settings.wholeReplacement = true;
  settings.markers = MarkerChoice::kByText;
  return settings;
}

std::u16string Name(std::size_t i) {
  const std::string digits = std::to_string(i);
  return u"param" + std::u16string(digits.begin(), digits.end());
}

// References to `count` parameters, each in filler up to 100 characters.
std::u16string StepText(std::size_t count) {
  std::u16string text;
  text.reserve(count * kCharsPerReference);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = text.size();
    text += u"Enter <<<Text?" + Name(i) + u">>> in the field ";
    while (text.size() - start < kCharsPerReference) text += u'.';
  }
  return text;
}

// Texts of 100 to 40,000 references (10,000 to 4,000,000 characters),
// ours and the baseline at every size alternating within one run:
// "us_per_char_<length>" per size and "growth", the largest text's cost
// per character over the smallest's; "baseline_us_per_char_<length>" and
// "baseline_growth" the same of the baseline, "over_baseline_<length>"
// ours over the baseline.
void ParseFillEvaluate(benchmark::State& state) {
  const std::vector<std::size_t> counts = {100, 1000, 10000, 40000};
  std::vector<std::u16string> texts;
  std::vector<std::vector<std::u16string>> names(counts.size());
  std::vector<double> lengths;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    texts.push_back(StepText(counts[i]));
    lengths.push_back(static_cast<double>(texts.back().size()));
    for (std::size_t k = 0; k < counts[i]; ++k) names[i].push_back(Name(k));
  }
  const std::size_t sizes = counts.size();
  qv::bench::Alternation cases(2 * sizes);
  const auto run = [&](std::size_t c) {
    const std::size_t i = c % sizes;
    if (c < sizes) {
      CParamParser parser;
      parser.Configure(Settings());
      parser.ParseText(texts[i], {}, false, {});
      for (std::size_t k = 0; k < parser.Count(); ++k) parser.SetParamValue(parser.At(k).name, u"value");
      std::u16string evaluated = texts[i];
      benchmark::DoNotOptimize(parser.ReplaceParameters(evaluated, {}));
      benchmark::DoNotOptimize(evaluated.data());
      return;
    }
    std::unordered_map<std::u16string, std::u16string> values;
    for (const std::u16string& name : names[i]) values.emplace(name, u"value");
    std::u16string evaluated = texts[i];
    for (const std::u16string& name : names[i]) benchmark::DoNotOptimize(values.find(name));
    benchmark::DoNotOptimize(evaluated.data());
  };
  for (auto _ : state) state.SetIterationTime(cases.Round(run));
  for (std::size_t i = 0; i < sizes; ++i) {
    const std::string length = std::to_string(static_cast<long long>(lengths[i]));
    state.counters["us_per_char_" + length] = cases.Median(i) / lengths[i] * 1e6;
    state.counters["baseline_us_per_char_" + length] = cases.Median(sizes + i) / lengths[i] * 1e6;
    state.counters["over_baseline_" + length] = cases.Ratio(i, sizes + i);
  }
  state.counters["growth"] = cases.UnitRatio(sizes - 1, lengths.back(), 0, lengths.front());
  state.counters["baseline_growth"] = cases.UnitRatio(2 * sizes - 1, lengths.back(), sizes, lengths.front());
}
BENCHMARK(ParseFillEvaluate)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Start markers that never close, and a last one that does: the scan must
// not go back over the text for each of them. Three lengths alternate.
void StrayStartMarkers(benchmark::State& state) {
  std::vector<std::u16string> texts;
  std::vector<double> lengths;
  for (std::size_t length : {10000, 100000, 1000000}) {
    std::u16string text;
    while (text.size() < length) text += u"<<< ";
    text += u"x>>>";
    texts.push_back(std::move(text));
    lengths.push_back(static_cast<double>(texts.back().size()));
  }
  qv::bench::AlternateSizes(state, lengths, "char", [](std::size_t) {}, [&](std::size_t i) {
    CParamParser parser;
    parser.Configure(Settings());
    parser.ParseText(texts[i], {}, false, {});
    parser.SetParamValue(u"x", u"1");
    std::u16string evaluated = texts[i];
    benchmark::DoNotOptimize(parser.ReplaceParameters(evaluated, {}));
  });
}
BENCHMARK(StrayStartMarkers)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
