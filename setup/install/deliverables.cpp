/*
 * Keeps the fixed tables of client libraries and helper programs, and scans the source folder for
 * the service libraries, whose names are known only by pattern.
 */
#include "setup/install/deliverables.h"

#include <algorithm>
#include <filesystem>

#include "platform/files/path_conversion.h"

namespace qv::setup {
namespace {

constexpr ClientLibrary kClientLibraries[] = {
    {kFlatApiFile, true, true},
    {"libqvclntui.so", false, false},
};

// The programs a module starts from its own folder.
struct HelperProgram {
  const char* beside;
  const char* program;
};
constexpr HelperProgram kHelpers[] = {
    {kTransportFile, "qv_link_server"},
    {kFlatApiFile, "qv_com_surrogate"},
};

// The size test demands at least one character between prefix and suffix:
// "libqv_platform_files.so" matches, "libqv_platform_.so" does not.
bool IsServiceLibrary(const std::string& name) {
  static constexpr std::string_view kPrefix = "libqv_platform_";
  static constexpr std::string_view kSuffix = ".so";
  return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

}  // namespace

std::span<const ClientLibrary> ClientLibraries() { return kClientLibraries; }

std::vector<std::string> CompanionFiles(std::string_view source_folder, std::string_view deliverable) {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code given, a folder that cannot be opened yields no entries instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(qv::sys::ToNativePath(source_folder), error)) {
    const std::string name = entry.path().filename().string();
    if (IsServiceLibrary(name) && entry.is_regular_file(error)) files.push_back(name);
  }
  // Directory order is unspecified; sorting gives the same list on each run. The helper is added
  // afterwards, without a check that it exists.
  std::sort(files.begin(), files.end());
  for (const HelperProgram& helper : kHelpers)
    if (deliverable == helper.beside) files.emplace_back(helper.program);
  return files;
}

}  // namespace qv::setup
