#pragma once
// Transfer filters: the text by which a caller of the repository says
// which files move between a client folder and a server folder, read into
// pairs of a client filter and a server filter.
#include <string>
#include <string_view>
#include <vector>

#include "client/core/files/explore_filter.h"
#include "client/core/files/file_path.h"

namespace NAuxiliary {

// Reads every item of the text (an empty text is one item selecting
// everything below the base), classifies both sides against their bases
// and appends the pairs that can be resolved here to the two lists; the
// indexes of pairs that only the server can decide (a name that may be a
// file or a folder) go to `uncertain`. False when a pair was dropped for
// want of the server's knowledge.
bool ParseTransferFilterOnClient(const IAbsoluteFilePath& clientBase, const IAbsoluteFilePath& serverBase,
                                 std::u16string_view text, bool upload, CFileExploreFilterList& clientList,
                                 CFileExploreFilterList& serverList, std::vector<int>& uncertain);

// Makes the destination of a pair agree with its source (names and
// patterns); false, with `uncertain` set where the outcome depends on the
// server, when the pair cannot be used. Incompatible patterns raise.
bool ResolveTransferFilter(CFileExploreFilter& client, CFileExploreFilter& server, bool upload, bool clientIsFile,
                           bool& uncertain);

// "0101" for the indexes 1 and 3; empty for none.
std::u16string MakeUncertainText(const std::vector<int>& indexes);

}  // namespace NAuxiliary
