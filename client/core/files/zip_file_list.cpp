/*
 * Works out the names that walked client items get in the archive. The constructor measures the
 * fixed text around the wildcards once for each pair, and MapName uses an item's level as the
 * index of its pair. The level must therefore count the filters in the order of the lists given to
 * the constructor.
 */
#include "client/core/files/zip_file_list.h"

#include <algorithm>

namespace NAuxiliary {
namespace {

constexpr std::u16string_view kWildcards = u"*?";

// Characters after the last wildcard.
std::size_t SuffixLength(std::u16string_view name) {
  const std::size_t last = name.find_last_of(kWildcards);
  return last == std::u16string_view::npos ? 0 : name.size() - last - 1;
}

}  // namespace

CZipFileList::CZipFileList(const IFileExploreFilterList& clientFilters, const IFileExploreFilterList& serverFilters) {
  // Entries without a partner in the other list are left out.
  const int count = std::min(clientFilters.GetCount(), serverFilters.GetCount());
  for (int i = 0; i < count; ++i) {
    const std::u16string& client = clientFilters.GetItem(i).GetName();
    const std::u16string& server = serverFilters.GetItem(i).GetName();
    Pair pair;
    pair.serverPath = serverFilters.GetItem(i).GetPath();
    pair.serverName = server;
    const std::size_t clientFirst = client.find_first_of(kWildcards);
    const std::size_t serverFirst = server.find_first_of(kWildcards);
    pair.clientFirstWildcard = clientFirst == std::u16string::npos ? client.size() : clientFirst;
    pair.serverFirstWildcard = serverFirst == std::u16string::npos ? server.size() : serverFirst;
    pair.clientSuffix = SuffixLength(client);
    pair.serverSuffix = SuffixLength(server);
    pair.serverHasWildcard = serverFirst != std::u16string::npos;
    // The comparison respects case, so "*.TXT" paired with "*.txt" still renames.
    pair.rename = clientFirst != std::u16string::npos && pair.serverHasWildcard && client != server;
    pairs_.push_back(std::move(pair));
  }
}

std::u16string CZipFileList::MapName(const CFileInfo& item) const {
  if (item.level < 0 || static_cast<std::size_t>(item.level) >= pairs_.size()) return item.name;
  const Pair& pair = pairs_[static_cast<std::size_t>(item.level)];
  // The filter's own folder is handled before the match test and gets the server path as its name.
  if (item.flags & kItemFilterFolder) return pair.serverPath;
  if (!(item.flags & kItemMatched)) return item.name;
  if (!pair.serverHasWildcard) return pair.serverName;
  if (!pair.rename) return item.name;
  // The item's own part: what the client pattern's wildcards matched.
  const std::u16string_view name(item.name);
  const std::size_t cut = std::min(name.size(), pair.clientFirstWildcard);
  // With "report*.txt" and "old*.log", "report1.txt" has 11 characters: cut 6 and suffix 4 leave
  // 1, so the result is "old" + "1" + ".log". The test keeps the unsigned subtraction from
  // wrapping when the name is shorter than the fixed text.
  const std::size_t keep = name.size() - cut >= pair.clientSuffix ? name.size() - cut - pair.clientSuffix : 0;
  std::u16string mapped = pair.serverName.substr(0, pair.serverFirstWildcard);
  mapped += name.substr(cut, keep);
  mapped += std::u16string_view(pair.serverName).substr(pair.serverName.size() - pair.serverSuffix);
  return mapped;
}

}  // namespace NAuxiliary
