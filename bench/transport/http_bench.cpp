// The HTTP component against plain libcurl, both over loopback to the test
// gateway in the same run: many small POSTs (per-request overhead of the
// component: headers, events, challenge and certificate logic) and one
// large answer (the cost of passing every chunk through the response
// stream and its event), alternating call by call. The counters give
// microseconds per POST and megabytes per second for each, and their
// ratio.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/transport/plain_curl_post.h"
#include "bench/transport/side_by_side.h"
#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/lib/signature.h"
#include "transport/http/adv_win_http.h"

namespace {

using qv::bench::PlainCurlPost;
using qv::bench::SideBySide;
using qv::gateway::Exchange;
using qv::gateway::Gateway;
using qv::transport::TAdvWinHttp;

constexpr int kPosts = 1000;
// 50 * 2^20 = 52,428,800 bytes; BM_LargeAnswer requires exactly this count from both sides.
constexpr std::size_t kLargeAnswer = std::size_t{50} << 20;

// Builds the request record that both sides post. Its first value names the function under which
// each benchmark registers its answer with Serve, so the two names have to change together.
std::string Body() {
  qv::shared::TQvFileRecW rec(true);
  const std::u16string values[] = {u"0:conststr:GetBugValue", u"0:conststr:0F8FAD5B-D9CB-469F-A165-70867728950E",
                                   u"0:int:1", u"0:int:-1", u"0:conststr:", u"0:int:-1", u"0:pint:0"};
  // Attributes are named by array position, "0" to "6", so reordering or inserting a value renames
  // those after it.
  for (std::size_t i = 0; i < std::size(values); ++i) {
    rec.AddAttr(qv::text::Utf8ToUtf16(std::to_string(i)), values[i]);
  }
  return qv::text::Utf16ToUtf8(rec.RecordText());
}

// Sets up the component once, and ComponentPost then reuses it for every call. The signature goes
// into a fixed header, so each later post must send the very body it was computed from. The
// handler keeps a reference to received, which must stay alive as long as http runs.
void Prepare(TAdvWinHttp& http, const Gateway& gw, const std::string& signature, std::size_t& received) {
  http.SetRaiseExceptions(false);
  http.SetURL(qv::text::Utf8ToUtf16(gw.TreatmentUrl()));
  http.SetMethod(u"POST");
  http.RequestHeaders() = {u"X-QV-ID: " + qv::text::Utf8ToUtf16(signature),
                           u"Content-Type: text/html; charset=UTF-8"};
  // Counts each chunk and then empties the stream, so a 50 MB answer does not pile up in memory.
  http.OnDataAvailable = [&received](TAdvWinHttp& sender) {
    received += static_cast<std::size_t>(sender.NewestChunkSize());
    sender.ResponseStream().Clear();
  };
}

void ComponentPost(TAdvWinHttp& http, const std::string& body) {
  http.SetText(body);
  http.Run(60000);
}

void BM_SmallPosts(benchmark::State& state) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Final("{\n0:0:int:0,\n}"));
  const std::string body = Body();
  const std::string signature = qv::gateway::Signature(gw.SignatureIdentifier(), body);
  TAdvWinHttp http;
  std::size_t received = 0;
  Prepare(http, gw, signature, received);
  PlainCurlPost plain(gw.TreatmentUrl(), body, signature);
  SideBySide times;
  for (auto _ : state) {
    // times lives outside the loop and gathers all iterations: 3 iterations of 1000 give 3000
    // pairs.
    for (int i = 0; i < kPosts; ++i) times.Run([&] { ComponentPost(http, body); }, [&] { plain.Post(received); });
    benchmark::DoNotOptimize(received);
  }
  // Total seconds become microseconds per call: 0.6 s over 3000 posts would give 200.
  state.counters["component_us_per_post"] = times.OursTotal() * 1e6 / static_cast<double>(times.Count());
  state.counters["libcurl_us_per_post"] = times.BaselineTotal() * 1e6 / static_cast<double>(times.Count());
  state.counters["ratio"] = times.Ratio();
  state.counters["median_ratio"] = times.MedianRatio();
}
BENCHMARK(BM_SmallPosts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LargeAnswer(benchmark::State& state) {
  Gateway gw;
  gw.Serve(u"GetBugValue", Exchange::Raw(std::string(kLargeAnswer, 'x')));
  const std::string body = Body();
  const std::string signature = qv::gateway::Signature(gw.SignatureIdentifier(), body);
  TAdvWinHttp http;
  std::size_t viaComponent = 0;
  Prepare(http, gw, signature, viaComponent);
  PlainCurlPost plain(gw.TreatmentUrl(), body, signature);
  SideBySide times;
  for (auto _ : state) {
    std::size_t viaCurl = 0;
    // The handler set by Prepare adds to this same variable, so without the reset the second
    // iteration would count 100 MB and fail the check below.
    viaComponent = 0;
    times.Run([&] { ComponentPost(http, body); }, [&] { plain.Post(viaCurl); });
    // Checked in each iteration, so a truncated transfer is not reported as a fast one.
    if (viaComponent != kLargeAnswer || viaCurl != kLargeAnswer) state.SkipWithError("short answer");
  }
  // Megabytes of 2^20 bytes received by one side: 50 per call, 250 after the five iterations.
  const double megabytes = static_cast<double>(kLargeAnswer) / (1 << 20) * static_cast<double>(times.Count());
  state.counters["component_MB_per_s"] = megabytes / times.OursTotal();
  state.counters["libcurl_MB_per_s"] = megabytes / times.BaselineTotal();
  state.counters["ratio"] = times.Ratio();
}
BENCHMARK(BM_LargeAnswer)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
