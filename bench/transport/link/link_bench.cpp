// A server call through the whole pipeline of the link object (request
// text, request thread, HTTP component, answer framing, signature, decoding
// into results, callbacks) against a plain libcurl POST of the same bytes
// to the same gateway, alternating call by call in one run: many small
// calls, and calls whose answer carries a 50 MB text. The counters give
// the time of each side and their ratio.
//
// The large answer's throughput after the first byte: the gateway sends
// both sides the same prepared reply, so the time until its first byte is
// the same for both; libcurl reports it, and it is taken off both totals.
// The link's peak memory is the process's resident high-water mark during
// its call over the resident size before it (the gateway's prepared reply
// is resident already); libcurl's side counts bytes and keeps none.
//
// The link must check the answer's SHA-256 signature, which no thread can
// share with another: after each pair of calls the digest alone is timed
// over the answer's bytes, and `bound_share` (libcurl's time after the
// first byte over the digest's) is the best share a call that checks the
// answer could reach in that run; `share_of_bound` is how near the link
// came to it.
//
// The large answer's goals are checked at the end of its run: a share of
// the bound below 0.8 or a peak above 1.2 times the UTF-16 text is printed
// and makes the program exit with status 1, so that a slide cannot pass
// unseen in a run that only prints counters.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/transport/plain_curl_post.h"
#include "bench/transport/private_settings.h"
#include "bench/transport/side_by_side.h"
#include "platform/crypto/digest.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/lib/signature.h"
#include "transport/link/vuvazad_com_object.h"
#include "transport/wire/web_params.h"

namespace {

using qv::bench::PlainCurlPost;
using qv::bench::PrivateSettings;
using qv::bench::SideBySide;
using qv::gateway::Answer;
using qv::gateway::Gateway;
using qv::transport::TVuvAzadComObject;

constexpr int kCalls = 1000;
constexpr double kShareOfBoundGoal = 0.8;
constexpr double kPeakPerTextGoal = 1.2;

// Set by a benchmark whose run missed its goal; main's exit status.
bool goalMissed = false;
constexpr std::size_t kLargeAnswer = std::size_t{50} << 20;

class BenchLink final : public TVuvAzadComObject {
 protected:
  IID EventInterface() const override { return IID_IUnknown; }
  std::u16string GatewayFileName() const override { return u"/wcomsrv.dll"; }
  std::u16string SessionServletPath() const override { return u"/servlet/qvservlet"; }
};

// Released before the settings folder goes.
struct OpenLink {
  explicit OpenLink(const Gateway& gw) : link(TVuvAzadComObject::Create<BenchLink>()) {
    link->QvapiInit(u"{Server: \"" + qv::text::Utf8ToUtf16(gw.BaseUrl()) + u"/wcomsrv.dll\"}");
  }
  ~OpenLink() { link->QvapiRelease(); }
  std::shared_ptr<BenchLink> link;
};

std::string RequestBody() {
  qv::transport::TRequestMetadata metadata;
  metadata.RequestGuid = u"0F8FAD5B-D9CB-469F-A165-70867728950E";
  metadata.FunctionName = u"GetLastChangeTimeRequest";
  metadata.TimeoutName = u"CONNECTION_TIMEOUT";
  metadata.ExecutionMode = u"NOT_SPECIFIED";
  return qv::text::Utf16ToUtf8(qv::transport::QvWebParamsString::BuildRequestText(
      metadata, {qv::transport::InvokeValue::WideText(u"{}")},
      {qv::transport::InvokeValue::OfKind(qv::transport::kWideTextKind)}));
}

PlainCurlPost PlainPost(const Gateway& gw) {
  const std::string body = RequestBody();
  return PlainCurlPost(gw.TreatmentUrl(), body, qv::gateway::Signature(gw.SignatureIdentifier(), body));
}

std::size_t LinkCall(TVuvAzadComObject& link) {
  std::u16string answer;
  link.GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
  return answer.size();
}

double StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size()));
  }
  return 0;
}

// Starts a new resident high-water mark at the current resident size.
bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

void BM_SmallCalls(benchmark::State& state) {
  PrivateSettings settings("qv_bench_link");
  Gateway gw;
  gw.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"2026-12-14 10:00:00"));
  OpenLink open(gw);
  PlainCurlPost plain = PlainPost(gw);
  std::size_t received = 0;
  // The first of each opens its connection.
  LinkCall(*open.link);
  plain.Post(received);
  SideBySide times;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      times.Run([&] { received += LinkCall(*open.link); }, [&] { plain.Post(received); });
    }
    benchmark::DoNotOptimize(received);
  }
  state.counters["link_us_per_call"] = times.OursTotal() * 1e6 / static_cast<double>(times.Count());
  state.counters["libcurl_us_per_post"] = times.BaselineTotal() * 1e6 / static_cast<double>(times.Count());
  state.counters["link_us_median"] = times.OursMedian() * 1e6;
  state.counters["libcurl_us_median"] = times.BaselineMedian() * 1e6;
  state.counters["ratio"] = times.Ratio();
  state.counters["median_ratio"] = times.MedianRatio();
}
BENCHMARK(BM_SmallCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

// The signature's digest alone over `bytes`, in the pieces the transfer
// hands over; wall-clock seconds, as both sides are timed.
double DigestSeconds(std::string_view bytes) {
  constexpr std::size_t kPiece = 256 * 1024;
  const auto start = std::chrono::steady_clock::now();
  qv::crypto::Digest digest(qv::crypto::DigestAlgorithm::kSha256);
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) digest.Update(bytes.substr(at, kPiece));
  benchmark::DoNotOptimize(digest.Final());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_LargeAnswer(benchmark::State& state) {
  PrivateSettings settings("qv_bench_link");
  Gateway gw;
  gw.Serve(u"GetLastChangeTimeRequest", Answer().Text(std::u16string(kLargeAnswer, u'x')));
  // What the signature covers, as the gateway sends it.
  const std::string answerBytes = Answer().Text(std::u16string(kLargeAnswer, u'x')).Utf8();
  double digestAlone = 0;
  OpenLink open(gw);
  PlainCurlPost plain = PlainPost(gw);
  SideBySide times;
  double firstByte = 0;
  double peakMb = 0;
  bool peakMeasured = true;
  for (auto _ : state) {
    std::size_t viaLinkChars = 0;
    std::size_t viaCurlBytes = 0;
    times.Run(
        [&] {
          peakMeasured = peakMeasured && ResetPeakResident();
          const double before = StatusKilobytes("VmRSS:");
          viaLinkChars = LinkCall(*open.link);
          peakMb = std::max(peakMb, (StatusKilobytes("VmHWM:") - before) / 1024);
        },
        [&] {
          plain.Post(viaCurlBytes);
          firstByte += plain.FirstByteSeconds();
        });
    if (viaLinkChars != kLargeAnswer || viaCurlBytes < kLargeAnswer) state.SkipWithError("short answer");
    digestAlone += DigestSeconds(answerBytes);
  }
  const double calls = static_cast<double>(times.Count());
  const double megabytes = static_cast<double>(kLargeAnswer) / (1 << 20);
  const double linkAfter = (times.OursTotal() - firstByte) / calls;
  const double curlAfter = (times.BaselineTotal() - firstByte) / calls;
  state.counters["link_MB_per_s"] = megabytes * calls / times.OursTotal();
  state.counters["libcurl_MB_per_s"] = megabytes * calls / times.BaselineTotal();
  state.counters["first_byte_ms"] = firstByte * 1e3 / calls;
  state.counters["throughput_share"] = times.BaselineTotal() / times.OursTotal();
  state.counters["share_after_first_byte"] = curlAfter / linkAfter;
  // The typical call: a process's first large answer pays for memory the
  // machine has not handed it before (on this virtual machine 0.3-0.6 s),
  // which the totals carry.
  const double firstByteMean = firstByte / calls;
  state.counters["link_ms_median"] = times.OursMedian() * 1e3;
  state.counters["libcurl_ms_median"] = times.BaselineMedian() * 1e3;
  state.counters["median_share_after_first_byte"] =
      (times.BaselineMedian() - firstByteMean) / (times.OursMedian() - firstByteMean);
  state.counters["digest_ms"] = digestAlone * 1e3 / calls;
  state.counters["bound_share"] = curlAfter * calls / digestAlone;
  state.counters["share_of_bound"] = digestAlone / calls / linkAfter;
  if (peakMeasured) {
    state.counters["link_peak_mb"] = peakMb;
    // The answer as the caller gets it is UTF-16: twice its UTF-8 bytes.
    state.counters["peak_per_utf8_text"] = peakMb / megabytes;
    state.counters["peak_per_utf16_text"] = peakMb / (2 * megabytes);
  }
  const double shareOfBound = digestAlone / calls / linkAfter;
  if (shareOfBound < kShareOfBoundGoal) {
    std::fprintf(stderr, "BM_LargeAnswer: share of the bound %.2f, below the goal of %.1f\n", shareOfBound,
                 kShareOfBoundGoal);
    goalMissed = true;
  }
  if (peakMeasured && peakMb / (2 * megabytes) > kPeakPerTextGoal) {
    std::fprintf(stderr, "BM_LargeAnswer: peak %.2f times the text, above the goal of %.1f\n",
                 peakMb / (2 * megabytes), kPeakPerTextGoal);
    goalMissed = true;
  }
}
BENCHMARK(BM_LargeAnswer)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// The library's own main, and the goals' verdict as the exit status.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return goalMissed ? 1 : 0;
}
