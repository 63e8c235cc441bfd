// Parameters of a long text: a text of about 100 characters per reference
// with as many distinct parameters as references (1 MB and 10,000 at the
// largest), parsed, every parameter given a value, and the text evaluated.
// The time per character must stay flat from the smallest to the largest
// text; a text of stray start markers that never close must cost the same
// per character. Reported as "ns_per_char" beside the time.
#include <benchmark/benchmark.h>

#include <string>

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

void ParseFillEvaluate(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::u16string text = StepText(count);
  for (auto _ : state) {
    CParamParser parser;
    parser.Configure(Settings());
    parser.ParseText(text, {}, false, {});
    for (std::size_t i = 0; i < parser.Count(); ++i) parser.SetParamValue(parser.At(i).name, u"value");
    std::u16string evaluated = text;
    benchmark::DoNotOptimize(parser.ReplaceParameters(evaluated, {}));
    benchmark::DoNotOptimize(evaluated.data());
  }
  state.counters["chars"] = static_cast<double>(text.size());
  // Giga-characters per second, inverted: nanoseconds per character.
  state.counters["ns_per_char"] = benchmark::Counter(
      static_cast<double>(text.size()) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(text.size()));
}
BENCHMARK(ParseFillEvaluate)->Arg(100)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Start markers that never close, and a last one that does: the scan must
// not go back over the text for each of them.
void StrayStartMarkers(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::u16string text;
  while (text.size() < length) text += u"<<< ";
  text += u"x>>>";
  for (auto _ : state) {
    CParamParser parser;
    parser.Configure(Settings());
    parser.ParseText(text, {}, false, {});
    parser.SetParamValue(u"x", u"1");
    std::u16string evaluated = text;
    benchmark::DoNotOptimize(parser.ReplaceParameters(evaluated, {}));
  }
  state.counters["ns_per_char"] = benchmark::Counter(
      static_cast<double>(text.size()) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(text.size()));
}
BENCHMARK(StrayStartMarkers)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
