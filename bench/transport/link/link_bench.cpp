// A server call through the whole pipeline of the link object (request
// text, request thread, HTTP component, answer framing, signature, decoding
// into results, callbacks) against a plain libcurl POST of the same bytes
// to the same gateway, in one run: many small calls, and one call whose
// answer carries a 50 MB text. The counters give the time of each and
// their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/transport/plain_curl_post.h"
#include "platform/automation/guid.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/lib/signature.h"
#include "transport/link/vuvazad_com_object.h"
#include "transport/wire/web_params.h"

namespace {

using qv::gateway::Answer;
using qv::gateway::Gateway;
using qv::transport::TVuvAzadComObject;
using Clock = std::chrono::steady_clock;

constexpr int kCalls = 300;
constexpr std::size_t kLargeAnswer = std::size_t{50} << 20;

class BenchLink final : public TVuvAzadComObject {
 protected:
  IID EventInterface() const override { return IID_IUnknown; }
  std::u16string GatewayFileName() const override { return u"/wcomsrv.dll"; }
  std::u16string SessionServletPath() const override { return u"/servlet/qvservlet"; }
};

// Settings of the benchmark's own, so that the machine's are not touched.
void UsePrivateSettings() {
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_bench_link_XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  setenv("QV_REGISTRY_ROOT", root.c_str(), 1);
  setenv("QV_WINDOWS_DIR", root.c_str(), 1);
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
    unsetenv(name);
  // Straight to the gateway, as the plain POST goes.
  qv::shared::WriteProductRegValue(u"WEB", u"UseIEProxy", u"N");
  qv::shared::WriteProductRegValue(u"WEB", u"ByPathProxy", u"Y");
}

std::shared_ptr<BenchLink> OpenLink(const Gateway& gw) {
  auto link = TVuvAzadComObject::Create<BenchLink>();
  link->QvapiInit(u"{Server: \"" + qv::text::Utf8ToUtf16(gw.BaseUrl()) + u"/wcomsrv.dll\"}");
  return link;
}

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

double PlainCurlSeconds(const Gateway& gw, int requests, std::size_t& received) {
  const std::string body = RequestBody();
  return qv::bench::PlainCurlSeconds(gw.TreatmentUrl(), body, qv::gateway::Signature(gw.SignatureIdentifier(), body),
                                     requests, received);
}

double LinkSeconds(TVuvAzadComObject& link, int calls, std::size_t& received) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    std::u16string answer;
    link.GenericFRecCall(u"GetLastChangeTimeRequest", u"{}", answer);
    received += answer.size();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SmallCalls(benchmark::State& state) {
  UsePrivateSettings();
  Gateway gw;
  gw.Serve(u"GetLastChangeTimeRequest", Answer().Text(u"2026-12-14 10:00:00"));
  auto link = OpenLink(gw);
  double viaLink = 0;
  double plain = 0;
  for (auto _ : state) {
    std::size_t received = 0;
    viaLink = LinkSeconds(*link, kCalls, received);
    plain = PlainCurlSeconds(gw, kCalls, received);
    state.SetIterationTime(viaLink);
    benchmark::DoNotOptimize(received);
  }
  link->QvapiRelease();
  state.counters["link_us_per_call"] = viaLink * 1e6 / kCalls;
  state.counters["libcurl_us_per_post"] = plain * 1e6 / kCalls;
  state.counters["ratio"] = viaLink / plain;
}
BENCHMARK(BM_SmallCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargeAnswer(benchmark::State& state) {
  UsePrivateSettings();
  Gateway gw;
  gw.Serve(u"GetLastChangeTimeRequest", Answer().Text(std::u16string(kLargeAnswer, u'x')));
  auto link = OpenLink(gw);
  double viaLink = 0;
  double plain = 0;
  for (auto _ : state) {
    std::size_t viaLinkChars = 0;
    std::size_t viaCurlBytes = 0;
    viaLink = LinkSeconds(*link, 1, viaLinkChars);
    plain = PlainCurlSeconds(gw, 1, viaCurlBytes);
    if (viaLinkChars != kLargeAnswer || viaCurlBytes < kLargeAnswer) state.SkipWithError("short answer");
    state.SetIterationTime(viaLink);
  }
  link->QvapiRelease();
  const double megabytes = static_cast<double>(kLargeAnswer) / (1 << 20);
  state.counters["link_MB_per_s"] = megabytes / viaLink;
  state.counters["libcurl_MB_per_s"] = megabytes / plain;
  state.counters["ratio"] = viaLink / plain;
}
BENCHMARK(BM_LargeAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
