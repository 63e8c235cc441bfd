// A result folder uploaded and downloaded through the queue of result
// operations (one worker) beside the same transfers made at once on the
// caller's thread, the baseline: "queued_to_direct" is the ratio of the
// two times, which the queue's hand-over should keep near 1. The files
// stream, so the peak memory growth ("peak_rss_growth_mib") stays flat
// whatever the folder's size; the process has one worker more than before
// ("worker_threads"), and the queue refuses a post beyond its limit
// ("queue_bounded": 1 when it does).
//
// The files are sparse. Rows: {files, KiB per file}; the 1 GiB folder of
// 5,000 files is left to a run with QV_BENCH_LARGE=1.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>

#include "client/core/link/server_link.h"
#include "client/core/records/frec.h"
#include "client/entities/defects/repository/project_repository.h"
#include "client/entities/test_lab/results/result_notifier.h"
#include "platform/automation/bstr.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/support/fake_server_api.h"

namespace {

// The kernel keeps this figure as a high-water mark, in KiB on Linux, and it never falls while the
// process lives. The difference of two readings is therefore only what the later work added above
// the earlier peak, not the memory in use.
long PeakRssKiB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Linux shows one entry per live thread in this folder, so the entries are the thread count, the
// calling thread included.
long Threads() {
  long count = 0;
  std::error_code error;
  // The error_code forms keep a failed step from throwing: an error ends the walk, and the count
  // so far is returned.
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

std::filesystem::path NewFolder(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  // mkdtemp writes the chosen suffix over the six X's in place, so it needs the string's own
  // writable buffer; the returned path is then the folder really made.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::u16string ClientText(const std::filesystem::path& path) {
  return u"C:" + qv::sys::ToServerPath(qv::text::Utf8ToUtf16(path.string()));
}

// Owns a BSTR for the length of one call: a temporary in an argument list lives until the whole
// expression ends, so the text is freed only after the callee has returned.
class BSTRArg {
 public:
  explicit BSTRArg(std::u16string_view text) : text_(qv::AllocBstr(text)) {}
  ~BSTRArg() { SysFreeString(text_); }
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

// The files moved: the folder up, then back into an empty folder.
struct Transfers {
  CRemApiLinkXPtr* link = nullptr;
  std::filesystem::path source;
  std::filesystem::path target;
  // Tells the fake server's list handler which phase is running. Direct and queued passes share
  // this flag without a lock, which holds only because the caller waits for a queued pass to end
  // before it starts another.
  bool* loading = nullptr;

  // One full pass. The save runs while the server lists nothing, the load while it lists every
  // file. The first failure is returned, and a failed save leaves the target as it was.
  HRESULT Run() const {
    *loading = false;
    auto saver = CProjectRepository::Create(*link, u"");
    saver->put_ServerPath(BSTRArg(u"\\\\srv\\results\\12\\70\\5"));
    saver->put_ClientPath(BSTRArg(ClientText(source)));
    HRESULT hr = saver->SaveSync(BSTRArg(u"-r *.*"), true);
    if (FAILED(hr)) return hr;
    // Emptied before each load, so that every pass starts from the same state and no file of an
    // earlier pass is found there.
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    *loading = true;
    auto loader = CProjectRepository::Create(*link, u"");
    loader->put_ServerPath(BSTRArg(u"\\\\srv\\results\\12\\70\\5"));
    loader->put_ClientPath(BSTRArg(ClientText(target)));
    return loader->LoadSync(BSTRArg(u"-r *.*"), true);
  }
};

// A result as the worker sees it: it moves the files and tells the waiting
// caller.
class QueuedResult final : public IAsyncResultInternal {
 public:
  explicit QueuedResult(const Transfers& transfers) : transfers_(transfers) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid != IID_IUnknown && iid != IAsyncResultInternal::kIid) return E_NOINTERFACE;
    *ppv = static_cast<IAsyncResultInternal*>(this);
    return S_OK;
  }
  // The counts are constants because the object lives on the caller's stack: no Release may delete
  // it, and its owner must keep it alive until the queue has finished with it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Runs on the queue's worker. The transfer is made outside the lock, which guards only the
  // hand-over of the outcome. The queue is told S_OK even when the transfer fails; the real result
  // reaches the caller through Wait.
  HRESULT ExecuteQueuedOperation(LONG, BSTR, VARIANT) override {
    const HRESULT hr = transfers_.Run();
    const std::lock_guard lock(lock_);
    result_ = hr;
    done_ = true;
    // Notified with the lock still held, so the waiter cannot return, and perhaps destroy the
    // condition variable, before this call is over.
    finished_.notify_all();
    return S_OK;
  }
  HRESULT Reserved() override { return S_OK; }
  // Returns at once if the operation ended before the wait began, since the flag is tested first.
  // Clearing the flag lets the same object be posted again, so each successful post needs exactly
  // one Wait.
  HRESULT Wait() {
    std::unique_lock lock(lock_);
    finished_.wait(lock, [&] { return done_; });
    done_ = false;
    return result_;
  }

 private:
  const Transfers& transfers_;
  std::mutex lock_;
  std::condition_variable finished_;
  bool done_ = false;
  HRESULT result_ = S_OK;
};

void ResultTransfer(benchmark::State& state) {
  const long files = static_cast<long>(state.range(0));
  const long long bytesPerFile = static_cast<long long>(state.range(1)) << 10;
  const std::filesystem::path source = NewFolder("qv-result-bench-src");
  const std::filesystem::path target = NewFolder("qv-result-bench-dst");
  const std::filesystem::path server = NewFolder("qv-result-bench-srv");
  const std::time_t stamp = 1600000000;
  for (long i = 0; i < files; ++i) {
    const std::string path = (source / ("r" + std::to_string(i) + ".log")).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Extending an empty file with ftruncate gives it its full length without writing data, which
    // is what makes it sparse.
    if (fd < 0 || ::ftruncate(fd, bytesPerFile) != 0) state.SkipWithError("cannot make the folder");
    ::close(fd);
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  const std::string kept = (server / "archive.zip").string();
  qv::testing::FakeServerApi fake;
  bool loading = false;
  std::u16string everything;
  for (long i = 0; i < files; ++i) {
    // With 64 KiB files the first record reads {NAME:r0.log,SIZE:65536,TIME:1600000000,IS_DIR:N};
    // size and time must match the files made above.
    everything += u"{NAME:r" + qv::text::Utf8ToUtf16(std::to_string(i)) + u".log,SIZE:" +
                  qv::text::Utf8ToUtf16(std::to_string(bytesPerFile)) + u",TIME:" +
                  qv::text::Utf8ToUtf16(std::to_string(stamp)) + u",IS_DIR:N}";
  }
  QV_FAKE_SERVER_ON(fake, ListRepositoryFiles, [&](BSTR, BSTR* answer) {
    *answer = qv::AllocBstr(loading ? everything : std::u16string());
    return S_OK;
  });
  // Every save overwrites the same archive, so a load gets back what the save just before it sent.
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
  CFrec site;
  site.Add(u"PARAM_NAME", u"DISABLE_EXTENDED_STORAGE");
  site.Add(u"PARAM_VALUE", u"N");
  site.EndRecord();
  CRemApiLinkXPtr link;
  link.SetServer(&fake);
  link.NewContext();
  link.Context()->loginInfo = std::make_unique<CLoginInfo>(CBstr(u"http://h/x"), CBstr(u"bench"), CBstr(), 2, 0,
                                                           site.GetText(), CBstr(), CBstr(), CBstr());
  // Built from the login info's pointer, so the login info must be in the context first.
  link.Context()->userSession = std::make_unique<CQvUserSession>(
      link.Context()->loginInfo.Get(), CBstr(), CBstr(u"h"), CBstr(u"D"), CBstr(u"BENCH"), CBstr(), CBstr(u"8"),
      CBstr(), 0, CBstr());

  const Transfers transfers{&link, source, target, &loading};
  QueuedResult result(transfers);
  const long threadsBefore = Threads();
  qv::results::CResultOperationNotifier notifier;
  // The threads started by the notifier's constructor; nothing else is created between the two
  // counts.
  const long workers = Threads() - threadsBefore;
  // Read before the warm-up, so the growth reported covers that pass as well.
  const long before = PeakRssKiB();
  double direct = 0;
  double queued = 0;
  VARIANT context;
  VariantInit(&context);
  // Once untimed, so that neither side pays for the first pass's cold
  // caches.
  if (FAILED(transfers.Run())) state.SkipWithError("warm-up transfer failed");
  for (auto _ : state) {
    // Wall time, because the queued transfer runs on another thread and a clock of the caller's
    // CPU time would miss it.
    auto start = std::chrono::steady_clock::now();
    if (FAILED(transfers.Run())) state.SkipWithError("direct transfer failed");
    direct += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    // A refused post skips the Wait, which would otherwise block for good: nothing would ever set
    // the flag.
    if (FAILED(notifier.Post(&result, nullptr, context, 1)) || FAILED(result.Wait())) {
      state.SkipWithError("queued transfer failed");
    }
    queued += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  notifier.Stop();
  // A stopped queue holds nothing; a full one refuses: fill a fresh one
  // whose worker is held by the first operation it takes.
  bool bounded = false;
  {
    // An operation that keeps the worker busy until Open is called. Both signals share one
    // condition variable, so each waiter tests its own flag. The open flag stays set, and a later
    // run passes straight through.
    class Held final : public IAsyncResultInternal {
     public:
      HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = this;
        return S_OK;
      }
      ULONG AddRef() override { return 2; }
      ULONG Release() override { return 1; }
      HRESULT ExecuteQueuedOperation(LONG, BSTR, VARIANT) override {
        std::unique_lock lock(lock_);
        taken_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        return S_OK;
      }
      HRESULT Reserved() override { return S_OK; }
      void AwaitTaken() {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [&] { return taken_; });
      }
      void Open() {
        const std::lock_guard lock(lock_);
        open_ = true;
        changed_.notify_all();
      }

     private:
      std::mutex lock_;
      std::condition_variable changed_;
      bool taken_ = false;
      bool open_ = false;
    } held;
    qv::results::CResultOperationNotifier full;
    full.Post(&held, nullptr, context, 3);
    // Without this wait the first operation might still be in the queue while it is being filled,
    // and would take one of the places counted below.
    held.AwaitTaken();
    for (std::size_t i = 0; i < qv::results::CResultOperationNotifier::kQueueLimit; ++i) {
      full.Post(&held, nullptr, context, 3);
    }
    // With one operation running and kQueueLimit waiting, the next post must fail. The count also
    // shows that none of the filling posts, whose results are not looked at, was refused early.
    bounded = FAILED(full.Post(&held, nullptr, context, 3)) &&
              full.QueuedCount() == qv::results::CResultOperationNotifier::kQueueLimit;
    full.Cancel(&held);
    // The worker is blocked inside the held operation until this call, so it has to come before
    // Stop.
    held.Open();
    full.Stop();
  }
  // A ratio of the summed times: 1.05 means that the queued passes took 5% longer than the direct
  // ones.
  state.counters["queued_to_direct"] = direct > 0 ? queued / direct : 0;
  state.counters["peak_rss_growth_mib"] = static_cast<double>(PeakRssKiB() - before) / 1024.0;
  state.counters["worker_threads"] = static_cast<double>(workers);
  state.counters["queue_bounded"] = bounded ? 1 : 0;
  state.SetBytesProcessed(state.iterations() * 2 * files * bytesPerFile);
  std::error_code ignored;
  std::filesystem::remove_all(source, ignored);
  std::filesystem::remove_all(target, ignored);
  std::filesystem::remove_all(server, ignored);
}

// The two standing rows move about 31 MiB in 500 files and about 20 MiB in 5,000, so the second
// weighs the cost per file. The variable adds its row when its value begins with 1.
void Rows(benchmark::internal::Benchmark* bench) {
  bench->Args({500, 64})->Args({5000, 4});
  if (const char* large = std::getenv("QV_BENCH_LARGE"); large && *large == '1') bench->Args({5000, 210});
}

// Rows run in one process, so a later row's memory growth is measured above the peak that earlier
// rows left.
BENCHMARK(ResultTransfer)->Apply(Rows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
