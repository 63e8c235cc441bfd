// Peak memory of a 1 GB file download through the request thread: the
// gateway sends the file part (chunked, and raw) over loopback, the thread
// streams it to a temporary file. The counters give the process's peak
// resident memory before and after, in MB; a peak above 64 MB is reported
// as an error. Each variant runs once, as the first thing of a fresh
// process would (the peak is a high-water mark of the whole process), so
// run one variant per process:
//   bench_transport_download --benchmark_filter=Chunked
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/text/utf.h"
#include "tests/gateway/lib/gateway.h"
#include "transport/callback/vuvazad_object.h"
#include "transport/http/adv_win_http.h"
#include "transport/request/http_thread_factory.h"
#include "transport/wire/web_params.h"

namespace {

using namespace qv::transport;

constexpr std::uint64_t kFileBytes = std::uint64_t{1} << 30;
constexpr double kLimitMb = 64;

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

class LinkObject final : public IVuvazadObject, public TRequestReporterPoint {
 public:
  LinkObject() {
    properties_.Timeouts.Set(u"CONNECTION_TIMEOUT", 600);
    properties_.Proxy.BypassProxy();
  }
  void DoOnProgress(std::u16string_view, LONG, LONG, IUnknown*) override {}
  void DoFuncFailure(HRESULT, IUnknown*) override {}
  void DoFuncSuccess(IUnknown*) override {}
  void DoOnServerProgress(LONG, std::u16string_view, IUnknown*) override {}
  void DoOnMessage(std::u16string_view) override {}
  void DoOnDisconnected() override {}
  VuvazadObjectProperties GetProperties() override { return properties_; }
  TVuvazadStatistics& GetStatistics() override { return statistics_; }
  TRequestReporterPoint& GetConnectionPoint() override { return *this; }
  std::shared_ptr<TCertCallbacks> GetCertCallbacks() override { return nullptr; }
  std::uintptr_t GetOwnerWindow() override { return 0; }
  void SetCookieFromHeadersToStore(const std::vector<std::u16string>&) override {}
  void GetCookieFromStore(std::u16string& text) override { text.clear(); }
  void OnSendingRequestToServer(LONG, LONG, std::u16string_view, std::u16string_view) override {}
  void OnReceivedResponseFromServer(LONG, LONG, std::u16string_view, std::u16string_view) override {}

 private:
  VuvazadObjectProperties properties_;
  TVuvazadStatistics statistics_;
};

void Download(benchmark::State& state, bool chunked) {
  qv::gateway::Gateway gateway;
  qv::gateway::FilePart file = qv::gateway::FilePart::Pattern(kFileBytes);
  file.chunked = chunked;
  qv::gateway::Exchange exchange = qv::gateway::Exchange::Final("record");
  exchange.file = file;
  gateway.Serve(u"DownloadAttachment", qv::gateway::Reply(exchange));

  char folder[] = "/tmp/qv_download_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folder) + "/file.bin";
  auto object = std::make_shared<LinkObject>();
  auto http = std::make_shared<TAdvWinHttp>();
  TRequestMetadata metadata;
  metadata.RequestGuid = u"0F8FAD5B-D9CB-469F-A165-70867728950E";
  metadata.FunctionName = u"DownloadAttachment";
  metadata.SessionId = 7;
  metadata.TimeoutName = u"CONNECTION_TIMEOUT";
  metadata.ExecutionMode = u"NOT_SPECIFIED";
  const std::u16string request =
      QvWebParamsString::BuildRequestText(metadata, {}, {InvokeValue::OfKind(kWideTextKind)});
  const std::u16string url = qv::text::Utf8ToUtf16(gateway.TreatmentUrl());

  const double before = PeakRssMb();
  bool complete = false;
  for (auto _ : state) {
    TFileTransferThreadFactory factory({FileTransferDirection::kDownload, path, {}});
    auto thread = factory.CreateThread(object, http, kDefaultRequestOptions, metadata, request, url);
    thread->WaitFor();
    complete = !thread->HasKeptException() && std::filesystem::file_size(path) == kFileBytes;
  }
  const double peak = PeakRssMb();
  std::filesystem::remove_all(folder);
  state.counters["peak_rss_before_mb"] = before;
  state.counters["peak_rss_mb"] = peak;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  if (!complete) state.SkipWithError("the download did not complete");
  if (peak >= kLimitMb) state.SkipWithError("peak resident memory reached 64 MB");
}

void BM_DownloadOneGigabyteChunked(benchmark::State& state) { Download(state, true); }
void BM_DownloadOneGigabyteRaw(benchmark::State& state) { Download(state, false); }

BENCHMARK(BM_DownloadOneGigabyteChunked)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DownloadOneGigabyteRaw)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
