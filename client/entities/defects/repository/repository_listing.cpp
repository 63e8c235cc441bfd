/*
 * Sends list and delete requests over the link as tagged records and turns a listing answer into
 * entries. A long filter list goes through ListFilesInBatches, which calls ListFiles once per
 * batch and joins the results in order; ListFiles leaves the decoding to ReadListing. Names stay
 * as the server wrote them, so ContainedName has to pass a name before it is used as a local path.
 */
#include "client/entities/defects/repository/repository_listing.h"

#include <algorithm>
#include <charconv>

#include "client/core/files/exception.h"
#include "client/core/files/transfer_filter.h"
#include "client/core/link/server_call_text.h"
#include "client/core/records/frec.h"
#include "platform/errors/com_error.h"
#include "platform/files/containment.h"
#include "platform/text/utf.h"

namespace repository {

namespace {

std::int64_t DecimalOf(const CBstr& text) {
  const std::string narrow = qv::text::Utf16ToUtf8(text.Str());
  std::int64_t value = 0;
  // Parsing stops at the first character that is no digit, so "12x" gives 12. An empty text, a
  // leading space or a number too large for 64 bits sets the error and gives 0.
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return error == std::errc() ? value : 0;
}

IQvServerApi4* Guarded(const CRemApiLinkXPtr& link) { return link.operator->(); }

}  // namespace

bool IsFolderFlag(std::u16string_view isDir) { return !isDir.empty() && (isDir[0] == u'Y' || isDir[0] == u'y'); }

bool ListedEntry::IsFolder() const { return IsFolderFlag(isDir); }

std::vector<ListedEntry> ReadListing(const CBstr& answer) {
  std::vector<ListedEntry> entries;
  CFrec records(answer);
  while (records.ReadRecord() == 1) {
    // A record without a NAME yields no entry, so the result can be shorter than the answer.
    if (!records.Exists(u"NAME")) continue;
    ListedEntry entry;
    entry.name = records.Get(u"NAME").Str();
    // A size below zero is no size: the 32-bit faces would show it wrapped.
    entry.size = std::max<std::int64_t>(0, DecimalOf(records.Get(u"SIZE")));
    entry.time = DecimalOf(records.Get(u"TIME"));
    entry.isDir = records.Get(u"IS_DIR").Str();
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<ListedEntry> ListFiles(const CRemApiLinkXPtr& link, const std::u16string& root,
                                   const std::u16string& clientFilters, const std::u16string& serverFilters,
                                   const std::u16string& uncertain) {
  CFrec request;
  request.Add(u"ROOT", root);
  request.Add(u"FILTER_CLIENT", clientFilters);
  request.Add(u"FILTER_SERVER", serverFilters);
  request.Add(u"UNCERTAIN_CLIENT_FILTERS", uncertain);
  const qv::core::InText sent(request.WriteText());
  qv::core::OutText received;
  // A failed call raises before the answer is looked at, so an empty result never stands for a
  // failure.
  qv::ThrowIfFailed(Guarded(link)->ListRepositoryFiles(sent, received.Out()));
  CBstr answer;
  received.MoveTo(answer);
  return ReadListing(answer);
}

std::vector<ListedEntry> ListFilesInBatches(const CRemApiLinkXPtr& link, const std::u16string& root,
                                            const NAuxiliary::CFileExploreFilterList& clients,
                                            const NAuxiliary::CFileExploreFilterList& servers,
                                            const std::vector<int>& uncertain, std::size_t batch) {
  using NAuxiliary::CFileExploreFilter;
  using NAuxiliary::CFileExploreFilterList;
  std::vector<ListedEntry> all;
  // Client and server filters pair up by index, so the shorter list sets the count. `batch` must
  // be above zero, or the loop would not advance.
  const auto count = static_cast<std::size_t>(std::min(clients.GetCount(), servers.GetCount()));
  for (std::size_t first = 0; first < count; first += batch) {
    // 2500 pairs in batches of 1000 give the ranges 0-999, 1000-1999 and 2000-2499.
    const std::size_t last = std::min(count, first + batch);
    std::vector<CFileExploreFilter> clientPart;
    std::vector<CFileExploreFilter> serverPart;
    std::vector<int> uncertainPart;
    for (std::size_t i = first; i < last; ++i) {
      clientPart.push_back(static_cast<const CFileExploreFilter&>(clients.GetItem(static_cast<int>(i))));
      serverPart.push_back(static_cast<const CFileExploreFilter&>(servers.GetItem(static_cast<int>(i))));
    }
    // The whole list is scanned for each batch, so the indexes need no order. Index 1203 falls
    // into the second batch of 1000 and is sent as 203.
    for (const int index : uncertain) {
      if (index >= static_cast<int>(first) && index < static_cast<int>(last)) {
        uncertainPart.push_back(index - static_cast<int>(first));
      }
    }
    std::vector<ListedEntry> part =
        ListFiles(link, root, CFileExploreFilterList(std::move(clientPart)).GetText(),
                  CFileExploreFilterList(std::move(serverPart)).GetText(), NAuxiliary::MakeUncertainText(uncertainPart));
    // Nothing is merged here: a file that the server lists for two batches appears twice.
    std::move(part.begin(), part.end(), std::back_inserter(all));
  }
  return all;
}

std::u16string ContainedName(std::u16string_view listed, std::string_view source) {
  while (!listed.empty() && (listed.back() == u'\\' || listed.back() == u'/')) listed.remove_suffix(1);
  const qv::sys::PathRefusal refusal = qv::sys::CheckRelativePath(listed);
  // The check sees the stripped text, so `sub/` is judged as `sub`. A name made of separators
  // alone ends up empty and is refused too, as it would mean the folder itself.
  if (refusal != qv::sys::PathRefusal::kNone || listed.empty()) {
    NAuxiliary::ThrowServerException(source, E_INVALIDARG, u"The server named '%s', which is not below the folder",
                                     {listed});
  }
  return std::u16string(listed);
}

void DeleteServerFiles(const CRemApiLinkXPtr& link, const std::u16string& root, const std::u16string& filter) {
  CFrec request;
  request.Add(u"ROOT", root);
  request.Add(u"FILTER", filter);
  const qv::core::InText sent(request.WriteText());
  qv::core::OutText received;
  qv::ThrowIfFailed(Guarded(link)->DeleteRepositoryFiles(sent, received.Out()));
}

}  // namespace repository
