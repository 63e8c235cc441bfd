#pragma once
// The names under which the items of a walk with the client filters are
// stored for the server: a pair of patterns renames what it matches
// (a client *.txt paired with a server *.log stores a.txt as a.log).
#include <string>
#include <vector>

#include "client/core/files/explore_filter.h"
#include "client/core/files/file_visitor.h"

namespace NAuxiliary {

class CZipFileList {
 public:
  // The two lists are the pairs of ParseTransferFilterOnClient.
  CZipFileList(const IFileExploreFilterList& clientFilters, const IFileExploreFilterList& serverFilters);

  // The archive name of an item found with the client filter of its level.
  std::u16string MapName(const CFileInfo& item) const;

 private:
  struct Pair {
    std::u16string serverPath;
    std::u16string serverName;
    std::size_t clientFirstWildcard = 0;
    std::size_t serverFirstWildcard = 0;
    std::size_t clientSuffix = 0;
    std::size_t serverSuffix = 0;
    bool serverHasWildcard = false;
    bool rename = false;
  };
  std::vector<Pair> pairs_;
};

}  // namespace NAuxiliary
