#pragma once
// The attachment dialog's small rules, free of any widget: the file-type
// filter a host hands over ("description|patterns|description|patterns"),
// the size text of the list, and the path prefixes a host may put before a
// test-plan path.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::dialogs {

class TAttachFilter {
 public:
  // Pairs of description and patterns; a last unpaired item is ignored and
  // a pair with both parts empty is skipped; a lone "*" reads as "*.*".
  // The first entry's extensions become the chosen ones. An empty text
  // builds nothing, and then every attachment is shown.
  void ParseFilter(std::string_view text);
  // The extensions (".txt"; "*.*" gives ".*") of patterns split at "," and
  // ";".
  void SetExtensions(std::string_view patterns);
  // Whether an attachment of that file name is shown under the chosen
  // extensions (without regard to case).
  bool Shows(std::string_view file_name) const;

  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
  const std::vector<std::string>& Extensions() const { return extensions_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;  // description, patterns
  std::vector<std::string> extensions_;
};

// The file extension with its dot, empty when the name has none.
std::string FileExtension(std::string_view file_name);

// "0 KB" for 0, "1 KB" below 1024 (negative values too), else whole
// kilobytes, one more when the rest exceeds 512.
std::string AttachSizeText(int32_t size);

// One leading "[qv]\", "[qv]", "[nb]\" or "[nb]" (any case) removed.
std::string StripPathPrefix(std::string_view path);

// The filter text that switches the open dialog to the project's GUI files.
bool IsGuiFilesFilter(std::string_view filter);

}  // namespace qv::dialogs
