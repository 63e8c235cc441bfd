// The server link in process and out of process (OutProcVuvAzad = 1, its
// local server program qv_link_server), alternating batch by batch in one
// run: a small server call (GetServerTime, a short text from the loopback
// gateway) and a member that stays in the link (GetBasicAuthHeaderModeKey),
// so that the time the process boundary adds shows beside a whole server
// call and on its own. The counters give each side and their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/transport/private_settings.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/local_server/local_servers.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "shared/settings/transport_registry.h"
#include "tests/client/support/bstr_arg.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/test_paths.h"
#include "transport/api/jweb_rem_api_link.h"
#include "transport/remoting/link_interfaces.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Settings, registry and the local servers' rendezvous of the benchmark's
// own in a temporary folder (inherited by the link server it starts).
class OutOfProcessSettings {
 public:
  OutOfProcessSettings() : settings_("qv_bench_oop") {
    setenv("XDG_RUNTIME_DIR", settings_.Root().c_str(), 1);
    qv::shared::WriteProductRegValue(u"WEB", u"PING_ENABLE", u"N");
    // The link class as a local server only: its program.
    const std::u16string key = u"CLSID\\" + qv::GuidToU16String(CLSID_JWebRemApiLink) + u"\\LocalServer32";
    const std::u16string program = qv::text::Utf8ToUtf16(QV_LINK_SERVER);
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
      std::abort();
    RegSetValueExW(h, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                   static_cast<DWORD>((program.size() + 1) * 2));
    RegCloseKey(h);
  }

 private:
  qv::bench::PrivateSettings settings_;
};

using qv::testing::Arg;

// A link with its session open and logged in at the gateway.
void Open(IQvServerApi4* api, const qv::gateway::Gateway& gateway) {
  BSTR answer = nullptr;
  if (FAILED(api->UseInstanceCache()) ||
      FAILED(api->QvapiInit(Arg(u"{Server: \"" + qv::text::Utf8ToUtf16(gateway.BaseUrl()) + u"/wcomsrv.dll\"}"))) ||
      FAILED(api->Login(Arg(u"{User: \"bench\"}"), &answer)))
    std::abort();
  SysFreeString(answer);
}

void BM_LinkInProcessVsOutOfProcess(benchmark::State& state) {
  constexpr int kBatch = 50;
  OutOfProcessSettings settings;
  qv::gateway::Gateway gateway;
  gateway.Serve(u"GetServerSettings", qv::gateway::Answer().Text(u"{}"));
  gateway.Serve(u"Login", qv::gateway::Answer().Text(u"welcome").Int(7).Text(u"token").Int(60000).Int(0));
  gateway.Serve(u"GetServerTime", qv::gateway::Answer().Text(u"2026-12-15 01:00:00"));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  qv::local_server::InstallLocalServersIfNone();
  if (!qv::transport::LinkInterfacesCross()) std::abort();
  IQvServerApi4* local = nullptr;
  IQvServerApi4* remote = nullptr;
  if (FAILED(qv::com::CreateObject<qv::transport::CJWebRemApiLink>(nullptr, IQvServerApi4::kIid,
                                                                   reinterpret_cast<void**>(&local))) ||
      FAILED(CoCreateInstance(CLSID_JWebRemApiLink, nullptr, CLSCTX_LOCAL_SERVER, IQvServerApi4::kIid,
                              reinterpret_cast<void**>(&remote))))
    std::abort();
  Open(local, gateway);
  Open(remote, gateway);

  double call_in = 0, call_out = 0, member_in = 0, member_out = 0;
  auto server_calls = [](IQvServerApi4* api) {
    const auto start = Clock::now();
    for (int n = 0; n < kBatch; ++n) {
      BSTR time = nullptr;
      if (FAILED(api->GetServerTime(&time))) std::abort();
      SysFreeString(time);
    }
    return Seconds(start);
  };
  auto members = [](IQvServerApi4* api) {
    const auto start = Clock::now();
    for (int n = 0; n < kBatch; ++n) {
      LONG mode = 0;
      if (FAILED(api->GetBasicAuthHeaderModeKey(&mode))) std::abort();
      benchmark::DoNotOptimize(mode);
    }
    return Seconds(start);
  };
  for (auto _ : state) {
    const double spent = server_calls(remote);
    call_out += spent;
    call_in += server_calls(local);
    member_out += members(remote);
    member_in += members(local);
    state.SetIterationTime(spent);
  }
  local->Release();
  remote->Release();
  CoUninitialize();
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["server_call_in_us"] = call_in * 1e6 / calls;
  state.counters["server_call_out_us"] = call_out * 1e6 / calls;
  state.counters["member_in_us"] = member_in * 1e6 / calls;
  state.counters["member_out_us"] = member_out * 1e6 / calls;
  state.counters["server_call_out_over_in"] = call_out / call_in;
  std::printf("small server call out of process / in process: %.2f (%.1f us / %.1f us); a member that stays in "
              "the link: %.1f us / %.3f us\n",
              call_out / call_in, call_out * 1e6 / calls, call_in * 1e6 / calls, member_out * 1e6 / calls,
              member_in * 1e6 / calls);
}
BENCHMARK(BM_LinkInProcessVsOutOfProcess)->UseManualTime()->Iterations(20);

}  // namespace
