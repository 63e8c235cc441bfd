// A small server call as the objects of the object model make it: through
// the server link of a bound connection, which always has its progress
// relay advised on the link. Against a plain libcurl POST of the same
// bytes to the same gateway, alternating call by call in one run; once
// with no client listening to the connection's progress events and once
// with one (whose events need the link's own thread).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/transport/plain_curl_post.h"
#include "bench/transport/side_by_side.h"
#include "client/core/connection/connection.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/connection/support/event_sink.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/lib/signature.h"
#include "transport/wire/web_params.h"

namespace {

using qv::bench::PlainCurlPost;
using qv::bench::SideBySide;
using qv::gateway::Answer;
using qv::gateway::Gateway;

constexpr int kCalls = 1000;
constexpr char16_t kFunction[] = u"GetLastChangeTimeRequest";

// Settings and registry of the benchmark's own in a temporary folder; the
// folder goes with the object.
class PrivateSettings {
 public:
  PrivateSettings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_bench_connection_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    setenv("QV_REGISTRY_ROOT", root_.c_str(), 1);
    setenv("QV_WINDOWS_DIR", root_.c_str(), 1);
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(name);
    qv::shared::WriteProductRegValue(u"WEB", u"UseIEProxy", u"N");
    qv::shared::WriteProductRegValue(u"WEB", u"ByPathProxy", u"Y");
    qv::shared::WriteProductRegValue(u"WEB", u"PING_ENABLE", u"N");
  }
  ~PrivateSettings() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateSettings(const PrivateSettings&) = delete;
  PrivateSettings& operator=(const PrivateSettings&) = delete;

 private:
  std::string root_;
};

class Text {
 public:
  explicit Text(std::u16string_view text) : bstr_(qv::AllocBstr(text)) {}
  ~Text() { SysFreeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

// The settings, and the transport library loaded and registered there
// once, as an installer registers it; both stay for the whole program.
void LoadTransport() {
  static PrivateSettings settings;
  static const bool loaded = [] {
    void* library = dlopen(QV_WIRESPAN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    return reg && SUCCEEDED(reg());
  }();
  if (!loaded) throw std::runtime_error("the transport library cannot be loaded");
}

// A connection bound to the gateway, its link logged in.
class BoundConnection {
 public:
  explicit BoundConnection(const Gateway& gw) {
    CComObject<CQvConnection>* object = nullptr;
    if (FAILED(CComObject<CQvConnection>::CreateInstance(&object))) throw std::runtime_error("no connection");
    object_ = object;
    connection_ = CComPtr<IQvConnection13>(object);
    if (FAILED(connection_->InitConnectionEx(Text(qv::text::Utf8ToUtf16(gw.BaseUrl())))))
      throw std::runtime_error("the connection does not bind");
    BSTR answer = nullptr;
    if (FAILED(Server()->Login(Text(u"{User: \"bench\"}"), &answer))) throw std::runtime_error("no login");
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
    if (FAILED(Server()->GenericFRecCall(Text(kFunction), Text(u"{}"), &answer)))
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

// state.range(0): 1 with a client listening to the connection's progress
// events.
void BM_ConnectionSmallCalls(benchmark::State& state) {
  const bool listening = state.range(0) != 0;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  LoadTransport();
  {
    Gateway gw;
    gw.Serve(u"GetServerSettings", Answer().Text(u"{}"));
    gw.Serve(u"Login", Answer().Text(u"welcome").Int(7).Text(u"token").Int(60000).Int(0));
    gw.Serve(kFunction, Answer().Text(u"2026-12-14 10:00:00"));
    // Outlives the connection, which lets go of it at its end.
    qv::testing::EventSink progress{DIID__DIProgressEvents};
    BoundConnection bound(gw);
    if (listening) progress.AdviseOn(bound.Connection());
    PlainCurlPost plain = PlainPost(gw);
    std::size_t received = 0;
    // The first of each opens its connection.
    received += bound.Call();
    plain.Post(received);
    SideBySide times;
    for (auto _ : state) {
      for (int i = 0; i < kCalls; ++i) {
        times.Run([&] { received += bound.Call(); }, [&] { plain.Post(received); });
      }
      benchmark::DoNotOptimize(received);
    }
    state.counters["connection_us_per_call"] = times.OursTotal() * 1e6 / static_cast<double>(times.Count());
    state.counters["libcurl_us_per_post"] = times.BaselineTotal() * 1e6 / static_cast<double>(times.Count());
    state.counters["connection_us_median"] = times.OursMedian() * 1e6;
    state.counters["libcurl_us_median"] = times.BaselineMedian() * 1e6;
    state.counters["ratio"] = times.Ratio();
    state.counters["median_ratio"] = times.MedianRatio();
    std::printf("small call through the connection%s over a libcurl POST: median %.2f (%.0f us / %.0f us), "
                "total %.2f\n",
                listening ? " (a progress client listening)" : "", times.MedianRatio(), times.OursMedian() * 1e6,
                times.BaselineMedian() * 1e6, times.Ratio());
  }
  CoUninitialize();
}
BENCHMARK(BM_ConnectionSmallCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
