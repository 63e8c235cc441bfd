#pragma once
// The reader of filter texts: options ("-R", "-r", "-s", "-n", "-f"), an
// item "<path\name -x excludes>" (brackets optional where one item stands
// alone), and for transfers a client item optionally followed by a server
// item. Malformed texts raise E_INVALIDARG with the text and the position
// where reading stopped.
#include <cstddef>
#include <string_view>

#include "client/core/files/explore_filter.h"

namespace NAuxiliary {

class CFilterParser {
 public:
  // One filter from `position`; the position after it and its ','.
  static std::size_t ParseFilter(std::u16string_view text, std::size_t position, CFileExploreFilter& filter);
  // One transfer item: the client filter and the server filter it pairs
  // with (a copy of the client's unless a second item follows). The
  // exclude list belongs to the side that is read: the client's on
  // upload, the server's on download.
  static std::size_t ParseFilter(std::u16string_view text, std::size_t position, bool upload,
                                 CFileExploreFilter& client, CFileExploreFilter& server);
  // Whether "<path>" (bracketed) or the bare path reads back as that one
  // file (a name, or a name below folders joined by '\'): no exclude list
  // (" -x "), no end of the item ('>'; bare: ','), no pattern ('*', '?'),
  // no option, no blank lost at an end, no '<' or '>' (a server may read
  // them differently). The grammar has no quoting (the server reads the
  // same texts), so a path that fails here cannot be named in a filter of
  // that form.
  static bool ReadsAsOnePath(std::u16string_view path, bool bracketed = true);
  // The same for a name without folders.
  static bool ReadsAsOneName(std::u16string_view name, bool bracketed = true);
};

}  // namespace NAuxiliary
