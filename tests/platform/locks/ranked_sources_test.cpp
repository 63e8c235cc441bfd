#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/test_paths.h"

namespace {

namespace fs = std::filesystem;

// The folders whose every lock carries a rank.
constexpr const char* kRankedFolders[] = {"client",        "transport",         "shared",
                                          "platform/com",  "platform/remoting", "platform/local_server"};

std::string WithoutLineComment(const std::string& line) {
  const auto at = line.find("//");
  return at == std::string::npos ? line : line.substr(0, at);
}

// A lock without a rank does not get into these folders: the plain mutex
// kinds and the platform's bare critical section are not named there, only
// the ranked locks of platform/locks.
TEST(RankedSources, NoLockWithoutARankInTheRankedFolders) {
  const std::regex unranked(
      R"(\bstd::(recursive_|shared_|timed_|recursive_timed_|shared_timed_)?mutex\b|\bqv::sys::CriticalSection\b|\bsys::CriticalSection\b(?!Lock)|\bCRITICAL_SECTION\b|\bInitializeCriticalSection)");
  std::vector<std::string> found;
  std::size_t files = 0;
  for (const char* folder : kRankedFolders) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(QV_SOURCE_DIR) / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("#include", 0) == 0) continue;
        if (line.find("mutex") == std::string::npos && line.find("CRITICAL") == std::string::npos &&
            line.find("CriticalSection") == std::string::npos)
          continue;
        if (std::regex_search(WithoutLineComment(line), unranked)) {
          found.push_back(fs::relative(entry.path(), QV_SOURCE_DIR).string() + ":" + std::to_string(number) + ": " +
                          line);
        }
      }
    }
  }
  EXPECT_GT(files, 100u);
  for (const std::string& place : found) ADD_FAILURE() << "a lock without a rank: " << place;
}

}  // namespace
