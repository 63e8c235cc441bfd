// The loopback gateway serving the sample project, for the sample session
// program and for trying a client by hand:
//
//   qv_sample_gateway [--obfuscation-key KEY] [--duration SECONDS]
//
// Prints "gateway <base URL>" once it listens, then one line per request,
// and ends on SIGINT, SIGTERM or after --duration seconds (default 600).
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/core/module/module_settings.h"
#include "platform/text/utf.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/sample_project/sample_defects.h"
#include "tests/gateway/sample_project/sample_project.h"

namespace {

[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr, "qv_sample_gateway: %s\n", problem.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  // The client's default key; a client configured with another one needs
  // it here too.
  std::string key(qv::core::ModuleSettings::kDefaultObfuscationKey);
  long duration = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Usage("missing value after " + arg);
    if (arg == "--obfuscation-key") {
      key = argv[++i];
    } else if (arg == "--duration") {
      duration = std::clamp(std::strtol(argv[++i], nullptr, 10), 1L, 24L * 3600);
    } else {
      Usage("unknown argument " + arg);
    }
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // inherited by the gateway's threads

  qv::gateway::Gateway gateway;
  qv::gateway::SampleProject project(gateway, key);
  project.SetVersionControl(true);
  qv::gateway::SampleDefects defects(gateway);
  // A host's own statements, for the account that may run them.
  defects.Requests().ServeQueries(gateway);
  std::printf("gateway %s\n", gateway.BaseUrl().c_str());
  std::fflush(stdout);

  std::size_t printed = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(duration);
  while (std::chrono::steady_clock::now() < end) {
    const timespec tick{0, 100 * 1000 * 1000};
    const bool stop = sigtimedwait(&stopSignals, nullptr, &tick) > 0;
    const auto requests = gateway.Log().Requests();
    for (; printed < requests.size(); ++printed) {
      const auto& r = requests[printed];
      std::printf("  [gateway] %s %s %d\n", r.method.c_str(),
                  r.call ? qv::text::Utf16ToUtf8(r.Function()).c_str() : r.path.c_str(), r.status);
    }
    std::fflush(stdout);
    if (stop) break;
  }
  gateway.Stop();
  return 0;
}
