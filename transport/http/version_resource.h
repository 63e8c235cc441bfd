#pragma once
// The company name and the file version that a program file of the
// desktop platform (a PE image) carries in its version resource.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::transport {

struct FileVersionStrings {
  std::u16string companyName;  // "CompanyName" of the first translation
  std::u16string fileVersion;  // "major.minor.release.build" of the fixed part
};

// Nothing when the file is missing, is not a PE image or has no version
// resource. Every offset in the file is checked before use.
std::optional<FileVersionStrings> ReadFileVersionStrings(std::u16string_view path);
std::optional<FileVersionStrings> ParseFileVersionStrings(std::string_view image);

}  // namespace qv::transport
