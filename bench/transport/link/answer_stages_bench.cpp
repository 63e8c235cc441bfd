// The stages of taking in a 50 MB answer, each alone on bytes already in
// memory, so that the cost of each is known apart from the transfer and
// the machine's load: the signature's SHA-256, decoding the UTF-8 bytes into
// the caller's UTF-16 text, the whole answer stream (both, fed in the pieces
// the HTTP component hands over), and reading the answer record out of the
// text. memcpy of the same bytes runs in the same process as the baseline;
// every stage reports its bytes per second and `per_memcpy`, its time over
// memcpy's. The pieces are those the HTTP component hands over with its
// receive buffer at 256 KB.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/thread_clock.h"
#include "platform/crypto/digest.h"
#include "tests/gateway/lib/answer.h"
#include "transport/wire/answer_decoding.h"
#include "transport/wire/answer_stream.h"
#include "transport/wire/invoke_value.h"
#include "transport/wire/web_params.h"

namespace {

constexpr std::size_t kLargeAnswer = std::size_t{50} << 20;
// What the HTTP component hands over at a time.
constexpr std::size_t kPiece = 256 * 1024;

const std::string& AnswerBytes() {
  static const std::string bytes =
      qv::gateway::Answer().Text(std::u16string(kLargeAnswer, u'x')).Utf8();
  return bytes;
}

using qv::bench::ThreadSeconds;

template <class F>
void PerPiece(std::string_view bytes, F&& f) {
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) f(bytes.substr(at, kPiece));
}

// Times `stage` and a memcpy of the answer's bytes alternately, each by the
// thread's processor time.
template <class Stage>
void Alternate(benchmark::State& state, Stage&& stage) {
  const std::string& bytes = AnswerBytes();
  std::vector<char> copy(bytes.size());
  double stageTime = 0;
  double copyTime = 0;
  for (auto _ : state) {
    double t = ThreadSeconds();
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    copyTime += ThreadSeconds() - t;
    t = ThreadSeconds();
    stage(bytes);
    stageTime += ThreadSeconds() - t;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["stage_GB_per_s"] = static_cast<double>(bytes.size()) * n / stageTime / 1e9;
  state.counters["memcpy_GB_per_s"] = static_cast<double>(bytes.size()) * n / copyTime / 1e9;
  state.counters["per_memcpy"] = stageTime / copyTime;
}

void BM_Sha256(benchmark::State& state) {
  Alternate(state, [](std::string_view bytes) {
    qv::crypto::Digest digest(qv::crypto::DigestAlgorithm::kSha256);
    PerPiece(bytes, [&](std::string_view piece) { digest.Update(piece); });
    benchmark::DoNotOptimize(digest.Final());
  });
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Decode(benchmark::State& state) {
  Alternate(state, [](std::string_view bytes) {
    qv::transport::AnswerDecoder decoder(bytes.size());
    PerPiece(bytes, [&](std::string_view piece) { decoder.Append(piece); });
    benchmark::DoNotOptimize(decoder.Finish().text.data());
  });
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AnswerStream(benchmark::State& state) {
  Alternate(state, [](std::string_view bytes) {
    qv::transport::AnswerStream stream(std::u16string_view(u"identifier"), bytes.size(), bytes.size(), 64 * 1024);
    PerPiece(bytes, [&](std::string_view piece) { stream.Append(piece); });
    benchmark::DoNotOptimize(stream.Finish().text.data());
    benchmark::DoNotOptimize(stream.Signature());
  });
}
BENCHMARK(BM_AnswerStream)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same with the digest and the decoding beside, each on a thread of
// its own as the link's worker gives them; the time is the wall clock of
// the receiving thread's Append calls and Finish (the other threads' work
// is what it waits for at the end).
void BM_AnswerStreamBeside(benchmark::State& state) {
  const std::string& bytes = AnswerBytes();
  std::vector<char> copy(bytes.size());
  double stageTime = 0;
  double copyTime = 0;
  for (auto _ : state) {
    double t = ThreadSeconds();
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    copyTime += ThreadSeconds() - t;
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    {
      qv::transport::AnswerStream stream(std::u16string_view(u"identifier"), bytes.size(), bytes.size(), 64 * 1024,
                                         [&threads](std::function<void()> job) {
                                           threads.emplace_back(std::move(job));
                                           return true;
                                         });
      PerPiece(bytes, [&](std::string_view piece) { stream.Append(piece); });
      benchmark::DoNotOptimize(stream.Finish().text.data());
      benchmark::DoNotOptimize(stream.Signature());
    }
    stageTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::thread& thread : threads) thread.join();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["stage_GB_per_s"] = static_cast<double>(bytes.size()) * n / stageTime / 1e9;
  state.counters["memcpy_GB_per_s"] = static_cast<double>(bytes.size()) * n / copyTime / 1e9;
  state.counters["per_memcpy"] = stageTime / copyTime;
}
BENCHMARK(BM_AnswerStreamBeside)->Unit(benchmark::kMillisecond)->Iterations(10);

// Reading the record of the decoded text and handing its text result on,
// as the link does once the answer is in; the text is decoded outside the
// timing, the memcpy baseline stays that of the UTF-8 bytes.
void BM_ReadAnswerRecord(benchmark::State& state) {
  const std::string& bytes = AnswerBytes();
  std::vector<char> copy(bytes.size());
  double stageTime = 0;
  double copyTime = 0;
  const qv::transport::InvokeValues outputs{qv::transport::InvokeValue::OfKind(qv::transport::kWideTextKind)};
  for (auto _ : state) {
    std::u16string text = qv::transport::DecodeAnswer(bytes).text;
    double t = ThreadSeconds();
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    copyTime += ThreadSeconds() - t;
    std::u16string report;
    qv::transport::TVuvazadErrorInfo error;
    qv::transport::TArrayOfVariant results;
    std::u16string first;
    t = ThreadSeconds();
    qv::transport::QvWebParamsString::ConsumeServerAnswer(std::move(text), outputs, true, report, error, results,
                                                          &first);
    stageTime += ThreadSeconds() - t;
    if (first.size() != kLargeAnswer) state.SkipWithError("short answer");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["stage_GB_per_s"] = static_cast<double>(bytes.size()) * n / stageTime / 1e9;
  state.counters["memcpy_GB_per_s"] = static_cast<double>(bytes.size()) * n / copyTime / 1e9;
  state.counters["per_memcpy"] = stageTime / copyTime;
}
BENCHMARK(BM_ReadAnswerRecord)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
