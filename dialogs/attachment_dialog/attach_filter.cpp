/*
 * Holds the attachment dialog's rules for filters, sizes and paths as plain text functions without
 * widgets. ParseFilter builds the entries and makes the first one's extensions the chosen ones,
 * SetExtensions swaps them when another entry is picked, and Shows tests a file name against them.
 */
#include "dialogs/attachment_dialog/attach_filter.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "dialogs/dialect/text_routines.h"
#include "platform/text/case.h"

namespace qv::dialogs {

void TAttachFilter::ParseFilter(std::string_view text) {
  entries_.clear();
  extensions_.clear();
  if (text.empty()) return;
  std::vector<std::string> items;
  SplitStringMulti(text, "|", items);
  // Stepping by two and testing i + 1 drops an unpaired last item: "Text|*.txt|Log" gives one
  // entry.
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    const std::string& description = items[i];
    std::string patterns = items[i + 1];
    if (description.empty() && patterns.empty()) continue;
    // A lone "*" has no dot, so its extension would be empty and match only names without one;
    // "*.*" gives ".*", which Shows takes as a match for everything.
    if (patterns == "*") patterns = "*.*";
    entries_.emplace_back(description, patterns);
  }
  if (!entries_.empty()) SetExtensions(entries_.front().second);
}

void TAttachFilter::SetExtensions(std::string_view patterns) {
  extensions_.clear();
  std::vector<std::string> items;
  SplitStringMulti(patterns, ",;", items);
  for (const std::string& item : items) extensions_.push_back(FileExtension(item));
}

bool TAttachFilter::Shows(std::string_view file_name) const {
  if (extensions_.empty()) return true;
  const std::string extension = FileExtension(file_name);
  return std::any_of(extensions_.begin(), extensions_.end(), [&](const std::string& wanted) {
    return wanted == ".*" || qv::text::EqualsNoCase(wanted, extension);
  });
}

// The last dot counts: "a.tar.gz" gives ".gz", and "v1.2\readme" gives an empty text because the
// dot belongs to the folder.
std::string FileExtension(std::string_view file_name) {
  // Only the last part of a path counts, whichever separator it uses.
  const std::size_t slash = file_name.find_last_of("\\/:");
  const std::string_view name = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string AttachSizeText(int32_t size) {
  if (size == 0) return "0 KB";
  if (size < 1024) return "1 KB";
  // 1536 bytes leave a rest of 512 and stay "1 KB"; 1537 bytes become "2 KB".
  const int32_t kilobytes = size / 1024 + (size % 1024 > 512 ? 1 : 0);
  return std::to_string(kilobytes) + " KB";
}

std::string StripPathPrefix(std::string_view path) {
  // The longer form of each prefix stands first; otherwise "[qv]" would match and leave the
  // backslash on the path.
  static constexpr std::array<std::string_view, 4> kPrefixes{"[qv]\\", "[qv]", "[nb]\\", "[nb]"};
  for (std::string_view prefix : kPrefixes) {
    if (path.size() >= prefix.size() && qv::text::EqualsNoCase(path.substr(0, prefix.size()), prefix))
      return std::string(path.substr(prefix.size()));
  }
  return std::string(path);
}

bool IsGuiFilesFilter(std::string_view filter) { return qv::text::EqualsNoCase(filter, "|*.gui"); }

}  // namespace qv::dialogs
