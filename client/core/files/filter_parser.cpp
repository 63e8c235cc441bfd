/*
 * Reads filter texts from left to right, turning options, a path with a name and an exclude list
 * into filter objects. The ParseFilter overloads store the option flags in the filter first,
 * because ParseItem starts from them, then step over a closing bracket and demand a comma or the
 * end. The returned position is where the next call starts. ReadsAsOnePath runs the same reader
 * over a path and compares the outcome, so it follows the grammar without repeating it.
 */
#include "client/core/files/filter_parser.h"


#include "client/core/files/exception.h"

namespace NAuxiliary {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

std::size_t SkipBlanks(std::u16string_view text, std::size_t position) {
  while (position < text.size() && IsBlank(text[position])) ++position;
  return position;
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void Invalid(std::u16string_view text, std::u16string_view problem, std::size_t position) {
  ThrowServerException("CFilterParser::ParseFilter", E_INVALIDARG,
                       u"The filter '%s' is not valid - %s (stopped at %d)",
                       {text, problem, DecimalText(static_cast<long long>(position))});
}

// Gives 0 for a letter that is no option, which ends option reading without an error: "-x" and
// names such as "-q" are left to ParseItem.
unsigned OptionBits(char16_t letter) {
  switch (letter) {
    case u'R': return kFilterAllBelow | kFilterRecursive;
    case u'r': return kFilterRecursive;
    case u's': return kFilterMark;
    case u'n': return kFilterMarkFiles;
    case u'f': return kFilterNoEmpty;
    default: return 0;
  }
}

std::size_t ParseOptions(std::u16string_view text, std::size_t position, unsigned& flags) {
  position = SkipBlanks(text, position);
  // No blank is needed after an option letter, so a bare "-readme.txt" reads as "-r" and the name
  // "eadme.txt".
  while (position + 1 < text.size() && text[position] == u'-' && OptionBits(text[position + 1]) != 0) {
    flags |= OptionBits(text[position + 1]);
    position = SkipBlanks(text, position + 2);
  }
  return position;
}

// The form of a parsed item, for the caller: bracketed tells whether a '>' is still to be consumed
// and whether a second item may follow; hasExcludes is set even when the list after "-x" is empty.
struct Item {
  bool bracketed = false;
  bool hasExcludes = false;
};

// One item into the filter; the position of its stop character (the '>'
// of a bracketed item, else ',' or the end).
std::size_t ParseItem(std::u16string_view text, std::size_t position, bool requireBracket, bool allowExcludes,
                      CFileExploreFilter& filter, Item& item) {
  position = SkipBlanks(text, position);
  item = Item();
  if (position < text.size() && text[position] == u'<') {
    item.bracketed = true;
    ++position;
  } else if (requireBracket) {
    Invalid(text, u"no opening '<'", position);
  }
  // The wildcard flag is worked out afresh from this item's text; the other flags are those the
  // caller set before.
  unsigned flags = filter.GetFlags() & ~kFilterWildcard;
  const std::size_t start = position;
  std::size_t lastSeparator = std::u16string_view::npos;
  std::size_t excludeStart = std::u16string_view::npos;
  std::size_t nameEnd = std::u16string_view::npos;
  while (position < text.size()) {
    const char16_t c = text[position];
    // Inside brackets a comma is ordinary text and only '>' ends the item. Without them a comma
    // ends it until an exclude list opens; from there commas part the excludes, which run to the
    // end of the text.
    if (item.bracketed ? c == u'>' : (excludeStart == std::u16string_view::npos && c == u',')) break;
    if (excludeStart == std::u16string_view::npos) {
      if (c == u'-' && position + 2 < text.size() && text[position + 1] == u'x' && IsBlank(text[position + 2])) {
        if (!allowExcludes) Invalid(text, u"unexpected exclude list", position);
        // For "*.txt -x a,b" the name ends at 6 and the list starts at 8; the blank before "-x" is
        // cut from the name below.
        nameEnd = position;
        excludeStart = position + 2;
        position += 2;
        continue;
      }
      if (c == u'*' || c == u'?') flags |= kFilterWildcard;
      if (c == u'\\') lastSeparator = position;
    }
    ++position;
  }
  if (item.bracketed && position >= text.size()) Invalid(text, u"no closing '>'", position);
  if (nameEnd == std::u16string_view::npos) nameEnd = position;
  std::u16string path = u".\\";
  std::size_t nameStart = start;
  if (lastSeparator != std::u16string_view::npos) {
    // The separator stays with the folder: "a\b.txt" gives "a\" and "b.txt".
    path = std::u16string(text.substr(start, lastSeparator + 1 - start));
    nameStart = lastSeparator + 1;
  }
  std::u16string_view name = text.substr(nameStart, nameEnd - nameStart);
  while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
  std::vector<std::u16string> excludes;
  if (excludeStart != std::u16string_view::npos) {
    item.hasExcludes = true;
    std::u16string_view list = text.substr(excludeStart, position - excludeStart);
    while (true) {
      const std::size_t comma = list.find(u',');
      const std::u16string_view piece = Trim(list.substr(0, comma));
      if (!piece.empty()) excludes.emplace_back(piece);
      if (comma == std::u16string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  filter.SetSubfolder(path);
  filter.SetNameAndFlags(std::u16string(name), flags);
  filter.SetExcludes(std::move(excludes));
  return SkipBlanks(text, position);
}

// After an item: the end, or a ',' that is consumed.
std::size_t ExpectEndOrComma(std::u16string_view text, std::size_t position) {
  position = SkipBlanks(text, position);
  if (position >= text.size()) return position;
  if (text[position] == u',') return position + 1;
  ThrowServerException("CFilterParser::ParseFilter", E_INVALIDARG,
                       u"The filter '%s' is not valid - unexpected '%c' (stopped at %d)",
                       {text, text.substr(position, 1), DecimalText(static_cast<long long>(position))});
}

std::size_t ConsumeClosing(std::u16string_view text, std::size_t position, const Item& item) {
  if (item.bracketed && position < text.size() && text[position] == u'>') ++position;
  return SkipBlanks(text, position);
}

}  // namespace

std::size_t CFilterParser::ParseFilter(std::u16string_view text, std::size_t position, CFileExploreFilter& filter) {
  unsigned flags = 0;
  position = ParseOptions(text, position, flags);
  filter.SetFlags(flags);
  Item item;
  position = ParseItem(text, position, false, true, filter, item);
  return ExpectEndOrComma(text, ConsumeClosing(text, position, item));
}

std::size_t CFilterParser::ParseFilter(std::u16string_view text, std::size_t position, bool upload,
                                       CFileExploreFilter& client, CFileExploreFilter& server) {
  unsigned flags = 0;
  position = ParseOptions(text, position, flags);
  client.SetFlags(flags);
  Item item;
  position = ParseItem(text, position, false, true, client, item);
  position = ConsumeClosing(text, position, item);
  // A second item needs a bracketed first one; anything but a comma or the end here is read as the
  // server item and must open with '<'.
  if (item.bracketed && position < text.size() && text[position] != u',') {
    // A download's first item may carry excludes while it stands for both sides; once a second
    // item follows, they belong there.
    if (!upload && item.hasExcludes) Invalid(text, u"unexpected exclude list", position);
    server.SetFlags(client.GetFlags() & ~kFilterWildcard);
    Item serverItem;
    position = ParseItem(text, position, true, !upload, server, serverItem);
    position = ConsumeClosing(text, position, serverItem);
    if (upload) server.SetExcludes(client.GetExcludes());
  } else {
    server = client;
  }
  return ExpectEndOrComma(text, position);
}

bool CFilterParser::ReadsAsOnePath(std::u16string_view path, bool bracketed) {
  if (path.empty() || path.find_first_of(u"<>") != std::u16string_view::npos) return false;
  const std::u16string text = bracketed ? u"<" + std::u16string(path) + u">" : std::u16string(path);
  CFileExploreFilter filter;
  try {
    // A comma in a bare path stops the reader short: "a,b" ends at 2, not 3.
    if (ParseFilter(text, 0, filter) != text.size()) return false;
  } catch (const CServerException&) {
    return false;
  }
  // A flag means that an option or a pattern was read out of the path; the name is empty for a
  // path such as "docs\".
  if (filter.GetFlags() != 0 || !filter.GetExcludes().empty() || filter.GetName().empty()) return false;
  // The reader names a path without a folder ".\".
  const bool hasFolder = path.find(u'\\') != std::u16string_view::npos;
  if (!hasFolder) return filter.GetPath() == u".\\" && filter.GetName() == path;
  // Comparing the text catches what the checks above let by, such as the closing blank cut from
  // "dir\a ".
  return filter.GetPath() + filter.GetName() == path;
}

bool CFilterParser::ReadsAsOneName(std::u16string_view name, bool bracketed) {
  return name.find(u'\\') == std::u16string_view::npos && ReadsAsOnePath(name, bracketed);
}

}  // namespace NAuxiliary
