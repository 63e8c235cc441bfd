// The folder-tree walk over a large local tree: every folder must be read
// once, and the time per entry must stay the same from 10,000 to 100,000
// entries. Reports the directory reads per folder ("reads_per_folder")
// and the time per entry at each size ("us_per_entry_<entries>").
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/alternation.h"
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

// Trees of 100 x 100, 1,000 x 10 and 1,000 x 100 folders x files,
// alternating within one run; "growth" is the cost per entry of the
// largest over the smallest, "reads_per_folder" of all walks.
void Walk(benchmark::State& state) {
  const std::pair<int, int> shapes[] = {{100, 100}, {1000, 10}, {1000, 100}};
  std::vector<double> entries;
  for (const auto& [folders, files] : shapes) entries.push_back(static_cast<double>(TreeOf(folders, files).Entries()));
  long opened = 0;
  long foldersWalked = 0;
  qv::bench::AlternateSizes(state, entries, "entry", [](std::size_t) {}, [&](std::size_t i) {
    const auto [folders, files] = shapes[i];
    const CAbsoluteFilePath base(TreeOf(folders, files).Base());
    CFileExploreFilterList filters({CFileExploreFilter(u".\\", u"*.txt", kFilterRecursive | kFilterWildcard)});
    Counting visitor;
    CExploreFiles explorer;
    const long before = g_opened.load();
    explorer.Explore(base, CFVFAlwaysOK::Instance(), visitor, filters, nullptr);
    opened += g_opened.load() - before;
    // The base and the ten groups are folders read too.
    foldersWalked += folders + 11;
    if (explorer.GetResult() != static_cast<long>(folders) * files) throw std::runtime_error("files missed");
  });
  state.counters["reads_per_folder"] = static_cast<double>(opened) / static_cast<double>(foldersWalked);
}

BENCHMARK(Walk)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
