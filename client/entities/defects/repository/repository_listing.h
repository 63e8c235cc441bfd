#pragma once
// The repository's server operations and what their answers hold.
#include <cstdint>
#include <string>
#include <vector>

#include "client/core/files/explore_filter.h"
#include "client/core/link/server_link.h"

namespace repository {

// IS_DIR as the server writes it: a folder when it begins with "Y" or "y".
bool IsFolderFlag(std::u16string_view isDir);

struct ListedEntry {
  std::u16string name;  // as the server wrote it
  std::int64_t size = 0;
  std::int64_t time = 0;  // seconds since 1970
  std::u16string isDir;   // as received
  bool IsFolder() const;
};

// The records of a ListRepositoryFiles answer, in order. A SIZE or TIME
// that is no decimal number reads as 0.
std::vector<ListedEntry> ReadListing(const CBstr& answer);

// One ListRepositoryFiles request: ROOT, FILTER_CLIENT, FILTER_SERVER,
// UNCERTAIN_CLIENT_FILTERS, in that order.
std::vector<ListedEntry> ListFiles(const CRemApiLinkXPtr& link, const std::u16string& root,
                                   const std::u16string& clientFilters, const std::u16string& serverFilters,
                                   const std::u16string& uncertain);

// The pairs listed in batches of at most `batch` pairs, in order; each
// batch's uncertain text counts the indexes within the batch.
std::vector<ListedEntry> ListFilesInBatches(const CRemApiLinkXPtr& link, const std::u16string& root,
                                            const NAuxiliary::CFileExploreFilterList& clients,
                                            const NAuxiliary::CFileExploreFilterList& servers,
                                            const std::vector<int>& uncertain, std::size_t batch = 1000);

// A listed name without its trailing separators, checked as a relative
// path below the client folder; raises a CServerException naming `source`
// when the server named a place outside it.
std::u16string ContainedName(std::u16string_view listed, std::string_view source);

// DeleteRepositoryFiles with ROOT and FILTER; the answer is not read.
void DeleteServerFiles(const CRemApiLinkXPtr& link, const std::u16string& root, const std::u16string& filter);

}  // namespace repository
