// The loopback gateway as a program, for trying a client by hand:
//
//   qv_gateway_server [--tls | --tls-client-cert] [--pki-dir DIR]
//                     [--answers DIR] [--base PATH] [--accept-bad-signature]
//                     [--proxy [--proxy-user U --proxy-password P]]
//                     [--duration SECONDS]
//
// With --answers, every file "<Function>.rec" of DIR (read once at start) is
// the answer record served to that function, and "_session_open.rec" the
// answer to the session-opening GET. With TLS the test CA and the client
// certificate are written to --pki-dir (default: a temporary folder that is
// removed at the end).
// It prints its URLs, then one line per request, and ends on SIGINT,
// SIGTERM or after --duration seconds (default 600, at most one day).
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/text/utf.h"
#include "tests/gateway/lib/forward_proxy.h"
#include "tests/gateway/lib/gateway.h"

namespace {

using namespace qv::gateway;

constexpr long kMaxDuration = 24 * 3600;

struct Arguments {
  TlsMode tls = TlsMode::kOff;
  std::string pkiDir;
  std::string answers;
  std::string base = "/nbbin";
  bool acceptBadSignature = false;
  bool proxy = false;
  std::string proxyUser, proxyPassword;
  long duration = 600;
};

[[noreturn]] void Usage(const char* problem) {
  std::fprintf(stderr, "qv_gateway_server: %s\n", problem);
  std::exit(2);
}

Arguments Parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("missing value after " + arg).c_str());
      return argv[++i];
    };
    if (arg == "--tls") {
      a.tls = TlsMode::kOn;
    } else if (arg == "--tls-client-cert") {
      a.tls = TlsMode::kRequireClientCertificate;
    } else if (arg == "--pki-dir") {
      a.pkiDir = value();
    } else if (arg == "--answers") {
      a.answers = value();
    } else if (arg == "--base") {
      a.base = value();
    } else if (arg == "--accept-bad-signature") {
      a.acceptBadSignature = true;
    } else if (arg == "--proxy") {
      a.proxy = true;
    } else if (arg == "--proxy-user") {
      a.proxyUser = value();
    } else if (arg == "--proxy-password") {
      a.proxyPassword = value();
    } else if (arg == "--duration") {
      a.duration = std::clamp(std::strtol(value().c_str(), nullptr, 10), 1L, kMaxDuration);
    } else {
      Usage(("unknown argument " + arg).c_str());
    }
  }
  return a;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names come from the folder, never from a request, so no request can
// choose which file is read.
void LoadAnswers(Gateway& gw, const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".rec") continue;
    const std::string name = entry.path().stem().string();
    const std::string record = ReadFile(entry.path());
    if (name == "_session_open") {
      gw.HandleSessionOpen([record](const GatewayRequest&) { return Exchange::Final(record); });
    } else {
      gw.Serve(qv::text::Utf8ToUtf16(name), Exchange::Final(record));
    }
    std::printf("answer %s\n", name.c_str());
  }
}

const char* SignatureText(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::kNotChecked:
      return "-";
    case SignatureCheck::kValid:
      return "signed";
    case SignatureCheck::kMissing:
      return "unsigned";
    case SignatureCheck::kWrong:
      return "SIGNATURE-FAILURE";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const Arguments args = Parse(argc, argv);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // inherited by every thread started below

  GatewayOptions options;
  options.tls = args.tls;
  options.basePath = args.base;
  options.rejectBadSignature = !args.acceptBadSignature;
  Gateway gw(options);
  if (!args.answers.empty()) LoadAnswers(gw, args.answers);
  std::printf("gateway %s\n", gw.BaseUrl().c_str());
  std::string ownPkiDir;  // removed again at the end
  if (const TestPki* pki = gw.Pki()) {
    std::string dir = args.pkiDir;
    if (dir.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "qv-gateway-pki-XXXXXX").string();
      if (!mkdtemp(pattern.data())) Usage("cannot create a folder for the test CA");
      dir = ownPkiDir = pattern;
    }
    const TestPki::Files files = pki->WriteFiles(dir);
    std::printf("ca %s\nclient-cert %s\nclient-key %s\n", files.caCert.c_str(), files.clientCert.c_str(),
                files.clientKey.c_str());
  }
  std::unique_ptr<ForwardProxy> proxy;
  if (args.proxy) {
    ProxyOptions proxyOptions;
    if (!args.proxyUser.empty()) {
      proxyOptions.auth = AuthPolicy{AuthScheme::kBasic, args.proxyUser, args.proxyPassword, "proxy", {}, {}};
    }
    proxy = std::make_unique<ForwardProxy>(proxyOptions);
    std::printf("proxy %s\n", proxy->Url().c_str());
  }
  std::fflush(stdout);

  std::size_t printed = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(args.duration);
  while (std::chrono::steady_clock::now() < end) {
    const timespec tick{0, 200 * 1000 * 1000};
    if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) break;
    const auto requests = gw.Log().Requests();
    for (; printed < requests.size(); ++printed) {
      const GatewayRequest& r = requests[printed];
      std::printf("%zu %s %s %s %s %d\n", r.index, r.method.c_str(), r.path.c_str(),
                  qv::text::Utf16ToUtf8(r.Function()).c_str(), SignatureText(r.signature), r.status);
    }
    std::fflush(stdout);
  }
  if (proxy) proxy->Stop();
  gw.Stop();
  if (!ownPkiDir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(ownPkiDir, ignored);
  }
  return 0;
}
