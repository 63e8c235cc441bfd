// Save and load of a large folder through the project repository against a
// server that keeps the archive it is sent and sends it back: the data must
// stream through the fixed buffers, so the peak memory growth
// ("peak_rss_growth_mib") stays flat whatever the folder's size, and a file
// larger than 2 GiB must come back with its size and time ("size_kept",
// "time_kept": 1 when they are).
//
// The files are sparse, so a run costs little disk on the save side; the
// load writes the data. Rows: {files, KiB per file}. The 2 GiB folder of
// 10,000 files and the 3 GiB file are left to a run with QV_BENCH_LARGE=1.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/repository/project_repository.h"
#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/support/fake_server_api.h"

namespace {

long PeakRssKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::filesystem::path NewFolder(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::u16string ClientText(const std::filesystem::path& path) {
  return u"C:" + qv::sys::ToServerPath(qv::text::Utf8ToUtf16(path.string()));
}

class BSTRArg {
 public:
  explicit BSTRArg(std::u16string_view text) : text_(qv::AllocBstr(text)) {}
  ~BSTRArg() { SysFreeString(text_); }
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

void Transfer(benchmark::State& state) {
  const long files = static_cast<long>(state.range(0));
  const long long bytesPerFile = static_cast<long long>(state.range(1)) << 10;
  const std::filesystem::path source = NewFolder("qv-repo-bench-src");
  const std::filesystem::path target = NewFolder("qv-repo-bench-dst");
  const std::filesystem::path server = NewFolder("qv-repo-bench-srv");
  const std::time_t stamp = 1600000000;
  for (long i = 0; i < files; ++i) {
    const std::string path = (source / ("f" + std::to_string(i) + ".bin")).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, bytesPerFile) != 0) state.SkipWithError("cannot make the folder");
    ::close(fd);
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  const std::string kept = (server / "archive.zip").string();

  qv::testing::FakeServerApi fake;
  // A save finds the server empty; a load finds every file there.
  bool loading = false;
  std::u16string everything;
  for (long i = 0; i < files; ++i) {
    everything += u"{NAME:f" + qv::text::Utf8ToUtf16(std::to_string(i)) + u".bin,SIZE:" +
                  qv::text::Utf8ToUtf16(std::to_string(bytesPerFile)) + u",TIME:" +
                  qv::text::Utf8ToUtf16(std::to_string(stamp)) + u",IS_DIR:N}";
  }
  QV_FAKE_SERVER_ON(fake, ListRepositoryFiles, [&](BSTR, BSTR* answer) {
    *answer = qv::AllocBstr(loading ? everything : std::u16string());
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake, UploadRepositoryFiles, [&](BSTR, BSTR file, BSTR* answer) {
    std::filesystem::copy_file(qv::text::Utf16ToUtf8(std::u16string(qv::BstrView(file))), kept,
                               std::filesystem::copy_options::overwrite_existing);
    *answer = qv::AllocBstr(u"ok");
    return S_OK;
  });
  QV_FAKE_SERVER_ON(fake, DownloadRepositoryFiles, [&](BSTR, BSTR file, BSTR* answer) {
    std::filesystem::copy_file(kept, qv::text::Utf16ToUtf8(std::u16string(qv::BstrView(file))),
                               std::filesystem::copy_options::overwrite_existing);
    *answer = qv::AllocBstr(u"ok");
    return S_OK;
  });
  // The repository's server calls take the guarded access, which needs a
  // user session.
  // A site that opens extended storage to everyone.
  CFrec site;
  site.Add(u"PARAM_NAME", u"DISABLE_EXTENDED_STORAGE");
  site.Add(u"PARAM_VALUE", u"N");
  site.EndRecord();
  CRemApiLinkXPtr link;
  link.SetServer(&fake);
  link.NewContext();
  link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"bench"), CBstr(), 2, 0,
                                                           site.GetText(), CBstr(), CBstr(), CBstr());
  link.Context()->userSession = std::make_unique<CQvUserSession>(
      link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"BENCH"), CBstr(), CBstr(u"8"),
      CBstr(), 0, CBstr());

  const long before = PeakRssKiB();
  bool sizeKept = true;
  bool timeKept = true;
  for (auto _ : state) {
    loading = false;
    auto saver = CProjectRepository::Create(link, u"");
    saver->put_ServerPath(BSTRArg(u"\\\\srv\\repo"));
    saver->put_ClientPath(BSTRArg(ClientText(source)));
    if (const HRESULT hr = saver->SaveSync(BSTRArg(u""), true); FAILED(hr)) {
      IErrorInfo* info = nullptr;
      BSTR text = nullptr;
      if (GetErrorInfo(0, &info) == S_OK && info) info->GetDescription(&text);
      state.SkipWithError(("save failed: " + std::to_string(hr) + " " +
                           qv::text::Utf16ToUtf8(std::u16string(qv::BstrView(text)))).c_str());
    }
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    loading = true;
    auto loader = CProjectRepository::Create(link, u"");
    loader->put_ServerPath(BSTRArg(u"\\\\srv\\repo"));
    loader->put_ClientPath(BSTRArg(ClientText(target)));
    if (FAILED(loader->LoadSync(BSTRArg(u""), true))) state.SkipWithError("load failed");
    struct stat info {};
    const std::string first = (target / "f0.bin").string();
    sizeKept = sizeKept && ::stat(first.c_str(), &info) == 0 && info.st_size == bytesPerFile;
    timeKept = timeKept && info.st_mtime == stamp;
  }
  state.counters["peak_rss_growth_mib"] = static_cast<double>(PeakRssKiB() - before) / 1024.0;
  state.counters["size_kept"] = sizeKept ? 1 : 0;
  state.counters["time_kept"] = timeKept ? 1 : 0;
  state.SetBytesProcessed(state.iterations() * files * bytesPerFile);
  std::error_code ignored;
  std::filesystem::remove_all(source, ignored);
  std::filesystem::remove_all(target, ignored);
  std::filesystem::remove_all(server, ignored);
}

void Rows(benchmark::internal::Benchmark* bench) {
  bench->Args({100, 1024})->Args({1000, 64})->Args({1, 65536});
  if (const char* large = std::getenv("QV_BENCH_LARGE"); large && *large == '1') {
    bench->Args({10000, 210})->Args({1, 3 << 20});
  }
}

BENCHMARK(Transfer)->Apply(Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
