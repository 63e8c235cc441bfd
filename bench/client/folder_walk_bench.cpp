// The folder-tree walk over a large local tree: every folder must be read
// once, and the time per entry must stay the same from 10,000 to 100,000
// entries. Each row reports the directory reads per folder ("reads_per_
// folder") and the time per entry ("ns_per_entry").
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "client/core/files/explore_files.h"
#include "client/core/files/library_visitors.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace {

std::atomic<long> g_opened{0};

}  // namespace

// Counts the folders the walk opens, then opens them as the system does.
extern "C" DIR* opendir(const char* name) {
  using Open = DIR* (*)(const char*);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "opendir"));
  g_opened.fetch_add(1, std::memory_order_relaxed);
  return real(name);
}

namespace {

using namespace NAuxiliary;

// One tree per shape, made once and removed at exit: `folders` folders of
// `files` files each, spread over ten top-level groups.
class Tree {
 public:
  Tree(int folders, int files) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-walk-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (int group = 0; group < 10; ++group) ::mkdir((path_ + "/g" + std::to_string(group)).c_str(), 0700);
    for (int f = 0; f < folders; ++f) {
      const std::string folder = path_ + "/g" + std::to_string(f % 10) + "/d" + std::to_string(f);
      ::mkdir(folder.c_str(), 0700);
      for (int i = 0; i < files; ++i) std::ofstream(folder + "/file" + std::to_string(i) + ".txt") << "x";
    }
    entries_ = static_cast<long>(folders) * files + folders + 10;
  }
  ~Tree() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::u16string Base() const { return u"C:" + qv::sys::ToServerPath(qv::text::Utf8ToUtf16(path_)); }
  long Entries() const { return entries_; }

 private:
  std::string path_;
  long entries_ = 0;
};

Tree& TreeOf(int folders, int files) {
  static std::map<std::pair<int, int>, std::unique_ptr<Tree>> trees;
  auto& tree = trees[{folders, files}];
  if (!tree) tree = std::make_unique<Tree>(folders, files);
  return *tree;
}

class Counting : public IFileVisitor {
 public:
  void VisitFile(const CFileInfo&, IHFSExplorerCallback& explorer) override { explorer.AddToResult(1); }
  void VisitFolder(const CFileInfo&, IHFSExplorerCallback&) override {}
};

void Walk(benchmark::State& state) {
  const int folders = static_cast<int>(state.range(0));
  const int files = static_cast<int>(state.range(1));
  const Tree& tree = TreeOf(folders, files);
  const CAbsoluteFilePath base(tree.Base());
  long opened = 0;
  long walks = 0;
  for (auto _ : state) {
    CFileExploreFilterList filters({CFileExploreFilter(u".\\", u"*.txt", kFilterRecursive | kFilterWildcard)});
    Counting visitor;
    CExploreFiles explorer;
    const long before = g_opened.load();
    explorer.Explore(base, CFVFAlwaysOK::Instance(), visitor, filters, nullptr);
    opened += g_opened.load() - before;
    ++walks;
    if (explorer.GetResult() != static_cast<long>(folders) * files) state.SkipWithError("files missed");
  }
  state.SetItemsProcessed(state.iterations() * tree.Entries());
  // The base and the ten groups are folders read too.
  state.counters["reads_per_folder"] = static_cast<double>(opened) / static_cast<double>(walks * (folders + 11));
  state.counters["ns_per_entry"] = benchmark::Counter(
      static_cast<double>(tree.Entries()) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(Walk)->Args({100, 100})->Args({1000, 100})->Args({1000, 10})->Unit(benchmark::kMillisecond);

}  // namespace
