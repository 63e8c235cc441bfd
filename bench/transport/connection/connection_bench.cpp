// A small server call as the objects of the object model make it: through
// the server link of a bound connection, which always has its progress
// relay advised on the link. Against a plain libcurl POST of the same
// bytes to the same gateway, alternating call by call in one run, and
// beside the same call through a connection whose client follows the
// progress of its calls (which then run on the link's own thread, as
// every call through a connection did before the relay could say that
// nobody follows them). Times are wall-clock: the call's work may run on
// two threads.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <string>

#include "bench/support/thread_clock.h"
#include "bench/transport/plain_curl_post.h"
#include "bench/transport/loaded_transport.h"
#include "client/core/connection/connection.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/lib/signature.h"
#include "transport/wire/web_params.h"

namespace {

using qv::bench::PlainCurlPost;
using qv::gateway::Answer;
using qv::gateway::Gateway;

constexpr int kCalls = 1000;
constexpr char16_t kFunction[] = u"GetLastChangeTimeRequest";

using qv::testing::Arg;

// A connection bound to the gateway, its link logged in.
class BoundConnection {
 public:
  explicit BoundConnection(const Gateway& gw) {
    CComObject<CQvConnection>* object = nullptr;
    if (FAILED(CComObject<CQvConnection>::CreateInstance(&object))) throw std::runtime_error("no connection");
    object_ = object;
    connection_ = CComPtr<IQvConnection13>(object);
    if (FAILED(connection_->InitConnectionEx(Arg(qv::text::Utf8ToUtf16(gw.BaseUrl())))))
      throw std::runtime_error("the connection does not bind");
    BSTR answer = nullptr;
    if (FAILED(Server()->Login(Arg(u"{User: \"bench\"}"), &answer))) throw std::runtime_error("no login");
    SysFreeString(answer);
  }
  ~BoundConnection() { connection_.Release(); }
  BoundConnection(const BoundConnection&) = delete;
  BoundConnection& operator=(const BoundConnection&) = delete;

  IQvConnection13* Connection() const { return connection_.get(); }
  // The server link every object of the connection calls through.
  IQvServerApi4* Server() const { return object_->Link().Server(); }

  std::size_t Call() const {
    BSTR answer = nullptr;
    if (FAILED(Server()->GenericFRecCall(Arg(kFunction), Arg(u"{}"), &answer)))
      throw std::runtime_error("the call failed");
    const std::size_t size = SysStringLen(answer);
    SysFreeString(answer);
    return size;
  }

 private:
  CQvConnection* object_ = nullptr;
  CComPtr<IQvConnection13> connection_;
};

PlainCurlPost PlainPost(const Gateway& gw) {
  qv::transport::TRequestMetadata metadata;
  metadata.RequestGuid = u"0F8FAD5B-D9CB-469F-A165-70867728950E";
  metadata.FunctionName = kFunction;
  metadata.TimeoutName = u"CONNECTION_TIMEOUT";
  metadata.ExecutionMode = u"NOT_SPECIFIED";
  const std::string body = qv::text::Utf16ToUtf8(qv::transport::QvWebParamsString::BuildRequestText(
      metadata, {qv::transport::InvokeValue::WideText(u"{}")},
      {qv::transport::InvokeValue::OfKind(qv::transport::kWideTextKind)}));
  return PlainCurlPost(gw.TreatmentUrl(), body, qv::gateway::Signature(gw.SignatureIdentifier(), body));
}

// Three sides, call by call in rotating order: a connection no client of
// which follows the progress of its calls, one whose client does (its
// calls need the link's own thread), and the plain POST.
class ThreeWay {
 public:
  template <class A, class B, class C>
  void Run(A&& a, B&& b, C&& c) {
    const std::size_t turn = times_[0].size() % 3;
    for (std::size_t k = 0; k < 3; ++k) {
      switch ((turn + k) % 3) {
        case 0:
          Time(0, a);
          break;
        case 1:
          Time(1, b);
          break;
        default:
          Time(2, c);
      }
    }
  }
  double Median(int side) const { return MedianOf(times_[side]); }
  // The calling thread's processor time: the whole call for a call run by
  // the caller and for the POST, only the caller's share for a call run on
  // the link's thread. Unlike the wall clock it hardly moves with the load.
  double CpuMedian(int side) const { return MedianOf(cpu_[side]); }
  double Total(int side) const {
    double total = 0;
    for (double x : times_[side]) total += x;
    return total;
  }
  std::size_t Count() const { return times_[0].size(); }

 private:
  static double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  }
  template <class F>
  void Time(int side, F& f) {
    const double cpu = qv::bench::ThreadSeconds();
    const auto start = std::chrono::steady_clock::now();
    f();
    times_[side].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu_[side].push_back(qv::bench::ThreadSeconds() - cpu);
  }
  std::vector<double> times_[3];
  std::vector<double> cpu_[3];
};

void BM_ConnectionSmallCalls(benchmark::State& state) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  qv::bench::LoadTransport("qv_bench_connection");
  {
    Gateway gw;
    gw.Serve(u"GetServerSettings", Answer().Text(u"{}"));
    gw.Serve(u"Login", Answer().Text(u"welcome").Int(7).Text(u"token").Int(60000).Int(0));
    gw.Serve(kFunction, Answer().Text(u"2026-12-14 10:00:00"));
    // Outlives the connections, which let go of it at their end.
    qv::testing::EventSink progress{DIID__DIProgressEvents};
    BoundConnection quiet(gw);
    BoundConnection followed(gw);
    progress.AdviseOn(followed.Connection());
    PlainCurlPost plain = PlainPost(gw);
    std::size_t received = 0;
    // The first of each opens its connection.
    received += quiet.Call() + followed.Call();
    plain.Post(received);
    ThreeWay times;
    for (auto _ : state) {
      for (int i = 0; i < kCalls; ++i) {
        times.Run([&] { received += quiet.Call(); }, [&] { received += followed.Call(); },
                  [&] { plain.Post(received); });
      }
      benchmark::DoNotOptimize(received);
    }
    state.counters["connection_us_median"] = times.Median(0) * 1e6;
    state.counters["followed_us_median"] = times.Median(1) * 1e6;
    state.counters["libcurl_us_median"] = times.Median(2) * 1e6;
    state.counters["median_ratio"] = times.Median(0) / times.Median(2);
    state.counters["followed_median_ratio"] = times.Median(1) / times.Median(2);
    state.counters["ratio"] = times.Total(0) / times.Total(2);
    state.counters["connection_cpu_us_median"] = times.CpuMedian(0) * 1e6;
    state.counters["libcurl_cpu_us_median"] = times.CpuMedian(2) * 1e6;
    state.counters["cpu_median_ratio"] = times.CpuMedian(0) / times.CpuMedian(2);
    std::printf("small call through the connection over a libcurl POST: median %.2f (%.0f us / %.0f us), total "
                "%.2f; with a client following its progress: median %.2f (%.0f us), total %.2f\n",
                times.Median(0) / times.Median(2), times.Median(0) * 1e6, times.Median(2) * 1e6,
                times.Total(0) / times.Total(2), times.Median(1) / times.Median(2), times.Median(1) * 1e6,
                times.Total(1) / times.Total(2));
    std::printf("the caller's processor time per call, median: through the connection %.0f us, libcurl POST %.0f us "
                "(%.2f)\n",
                times.CpuMedian(0) * 1e6, times.CpuMedian(2) * 1e6, times.CpuMedian(0) / times.CpuMedian(2));
  }
  CoUninitialize();
}
BENCHMARK(BM_ConnectionSmallCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
