/*
 * Reads a transfer text into pairs of client and server filters and settles what can be settled
 * without asking the server. ParseTransferFilterOnClient takes one item after another, checks both
 * sides against their bases and lets ResolveTransferFilter rewrite the destination in place.
 * Surviving pairs are added to both lists together, so an index means the same pair in either
 * list. The uncertain indexes count in those lists too, and MakeUncertainText writes them as a row
 * of digits.
 */
#include "client/core/files/transfer_filter.h"

#include <algorithm>

#include "client/core/files/exception.h"
#include "client/core/files/filter_parser.h"
#include "platform/text/case.h"

namespace NAuxiliary {
namespace {

bool HasWildcard(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

// "*", "*.*" and the like: stars and single dots only.
bool IsStarOnly(std::u16string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != u'*' && name[i] != u'.') return false;
    // Two dots in a row are refused: "*.*" passes, "*..*" does not.
    if (name[i] == u'.' && i > 0 && name[i - 1] == u'.') return false;
  }
  return true;
}

// The part from the first to the last wildcard: "a*b?c" gives "*b?". The name must hold a
// wildcard, or substr would throw.
std::u16string_view WildcardStretch(std::u16string_view name) {
  const std::size_t first = name.find_first_of(u"*?");
  const std::size_t last = name.find_last_of(u"*?");
  return name.substr(first, last - first + 1);
}

// 1 a pattern, 2 an existing file, 3 anything else.
int ClassOf(const CFileExploreFilter& filter, bool namesExistingFile) {
  if (HasWildcard(filter.GetName())) return 1;
  return namesExistingFile ? 2 : 3;
}

}  // namespace

bool ResolveTransferFilter(CFileExploreFilter& client, CFileExploreFilter& server, bool upload, bool clientIsFile,
                           bool& uncertain) {
  CFileExploreFilter& source = upload ? client : server;
  CFileExploreFilter& destination = upload ? server : client;
  // Only the client's files can be looked at here, so clientIsFile applies to the source of an
  // upload and to the destination of a download.
  const int sourceClass = ClassOf(source, upload && clientIsFile);
  const int destinationClass = ClassOf(destination, !upload && clientIsFile);
  // A destination of stars takes over the source's name: uploading "a.txt" to "*" stores "a.txt".
  // A download does this only for a source pattern; a plain server name leaves the star as it is.
  if (destinationClass == 1 && (sourceClass == 1 || upload) && IsStarOnly(destination.GetName())) {
    destination.SetNameAndFlags(source.GetName(), source.GetFlags());
    return true;
  }
  if (sourceClass == 1 && destinationClass == 1) {
    if (IsStarOnly(source.GetName()) && IsStarOnly(destination.GetName())) return true;
    const std::u16string_view a = WildcardStretch(source.GetName());
    const std::u16string_view b = WildcardStretch(destination.GetName());
    // Only the wildcard stretches must agree, since the fixed text around them can be exchanged:
    // "a*.txt" goes with "b*.log", but "*.t?t" does not go with "x*".
    if (a.size() == b.size() && qv::text::EqualsNoCase(a, b)) return true;
    ThrowServerException("ResolveTransferFilter", E_INVALIDARG,
                         u"The source filter '%s' and destination filter '%s' have incompatible wildcards",
                         {source.GetText(), destination.GetText()});
  }
  if ((sourceClass == 2 && destinationClass == 1) || (sourceClass == 1 && destinationClass == 2)) {
    uncertain = true;
    return false;
  }
  if (sourceClass == 3 && destinationClass == 1) {
    if (upload) {
      uncertain = true;
      return false;
    }
    return true;
  }
  if (sourceClass == 1 && destinationClass == 3 && !upload) {
    // The plain client name is taken as a folder to receive the matches: path "docs\" and name
    // "new" become "docs\new\". This must come before the next line, which overwrites the name.
    destination.SetSubfolder(destination.GetPath() + destination.GetName() + u"\\");
    destination.SetNameAndFlags(source.GetName(), source.GetFlags());
    return true;
  }
  return true;
}

bool ParseTransferFilterOnClient(const IAbsoluteFilePath& clientBase, const IAbsoluteFilePath& serverBase,
                                 std::u16string_view text, bool upload, CFileExploreFilterList& clientList,
                                 CFileExploreFilterList& serverList, std::vector<int>& uncertain) {
  bool result = true;
  std::size_t position = 0;
  do {
    CFileExploreFilter client;
    CFileExploreFilter server;
    position = CFilterParser::ParseFilter(text, position, upload, client, server);
    // Compared before resolving, because ResolveTransferFilter may rewrite either text.
    const bool sameText = client.GetText() == server.GetText();
    int kind = 0;
    if (!client.Classify(clientBase, kind)) {
      ThrowServerException("ParseTransferFilterOnClient", E_INVALIDARG,
                           u"The client filter '%s' is not valid given the base path '%s'",
                           {client.GetText(), clientBase.GetPath()});
    }
    if (!server.CheckServerSide(serverBase)) {
      ThrowServerException("ParseTransferFilterOnClient", E_INVALIDARG,
                           u"The server filter '%s' is not valid given the base path '%s'",
                           {server.GetText(), serverBase.GetPath()});
    }
    const unsigned flags = client.GetFlags();
    // Kind 1 needs the mark to go on at all, and an upload further accepts only kinds 2 and 3, and
    // 4 when recursive.
    const bool goesOn = (kind != 1 || (flags & kFilterMark)) &&
                        (!upload || kind == 2 || kind == 3 || (kind == 4 && (flags & kFilterRecursive)));
    // In a do loop, continue jumps to the condition, so the next item is read from the new
    // position. An item dropped here leaves the result true.
    if (!goesOn) continue;
    bool mark = false;
    if (!ResolveTransferFilter(client, server, upload, kind == 3, mark)) {
      if (mark) result = false;
      continue;
    }
    if (!upload && !HasWildcard(client.GetName()) &&
        (kind == 0 || kind == 4 || (kind == 1 && (flags & kFilterMark)))) {
      // The count before Add is the index this pair is about to get.
      uncertain.push_back(clientList.GetCount());
    }
    if (sameText) {
      // Where both sides began with the same text, the server filter is read again from the
      // client's text, so it follows what resolving did to the client.
      CFileExploreFilter fresh;
      CFilterParser::ParseFilter(client.GetText(), 0, fresh);
      server = std::move(fresh);
    }
    clientList.Add(std::move(client));
    serverList.Add(std::move(server));
  } while (!text.empty() && position < text.size());
  return result;
}

std::u16string MakeUncertainText(const std::vector<int>& indexes) {
  if (indexes.empty()) return {};
  // The text ends at the highest index, and order, repeats and negative indexes do not matter: 3,
  // 1, 1, -1 give "0101".
  const int last = *std::max_element(indexes.begin(), indexes.end());
  if (last < 0) return {};
  std::u16string text(static_cast<std::size_t>(last) + 1, u'0');
  for (int index : indexes) {
    if (index >= 0 && static_cast<std::size_t>(index) < text.size()) text[static_cast<std::size_t>(index)] = u'1';
  }
  return text;
}

}  // namespace NAuxiliary
