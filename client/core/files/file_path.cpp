/*
 * Breaks a path into a server or drive root and the normalised text below it, and works out what
 * part of one path lies below another. CFilePath::Set reads the root, then rebuilds the text
 * component by component and records the suffix lengths. MakeRelative relies on that form: closing
 * separators make a plain prefix comparison stop at component borders, so "a\" does not match
 * "ab\", and the suffix lengths resolve leading ".." steps. CAbsoluteFilePath wraps one such path.
 */
#include "client/core/files/file_path.h"

#include "client/core/files/exception.h"
#include "platform/text/case.h"

namespace NAuxiliary {
namespace {

constexpr long kBadPathname = 161;

bool IsAlpha(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

[[noreturn]] void InvalidPath(std::string_view source, std::u16string_view text) {
  ThrowServerException(source, kBadPathname, u"The path '%s' is invalid", {text});
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return qv::text::EqualsNoCase(a, b); }

}  // namespace

int GetPathKind(std::u16string_view text) {
  if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') return kPathServer | kPathRooted;
  if (!text.empty() && text[0] == u'\\') return kPathRooted;
  if (text.size() >= 2 && IsAlpha(text[0]) && text[1] == u':') {
    return text.size() >= 3 && text[2] == u'\\' ? kPathDrive | kPathRooted : kPathDrive | kPathRelative;
  }
  return kPathRelative;
}

std::u16string GetPathServer(std::u16string_view text, std::size_t& position) {
  // The two leading separators are skipped without a look, so the caller must have seen them. For
  // "\\srv\share\dir" the position ends on the separator before "dir".
  const std::size_t start = position + 2;
  std::size_t end = text.find(u'\\', start);
  if (end == std::u16string_view::npos) end = text.size();
  std::u16string server(text.substr(start, end - start));
  if (server.empty() || server == u"." || server == u"..") InvalidPath("NAuxiliary::GetPathServer", text);
  position = end;
  if (position < text.size()) {
    while (position < text.size() && text[position] == u'\\') ++position;
    std::size_t shareEnd = text.find(u'\\', position);
    if (shareEnd == std::u16string_view::npos) shareEnd = text.size();
    const std::u16string_view share = text.substr(position, shareEnd - position);
    if (share == u"." || share == u"..") InvalidPath("NAuxiliary::GetPathServer", text);
    if (!share.empty()) {
      server += u'\\';
      server += share;
    }
    position = shareEnd;
  }
  return server;
}

void CFilePath::Set(std::u16string_view path) {
  drive = 0;
  upLevels = 0;
  server.clear();
  kind = GetPathKind(path);
  std::size_t position = 0;
  if (kind & kPathServer) {
    server = GetPathServer(path, position);
  } else if (kind & kPathDrive) {
    drive = path[0];
    position = 2;
  }
  // Kept components: their end offsets in the rebuilt text.
  std::u16string rebuilt;
  std::vector<std::size_t> ends;
  while (position < path.size()) {
    while (position < path.size() && path[position] == u'\\') ++position;
    std::size_t end = path.find(u'\\', position);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view component = path.substr(position, end - position);
    position = end;
    if (component.empty() || component == u".") continue;
    if (component == u"..") {
      // Popping a kept component cuts the text back to the end of the one before it, or to the
      // up-levels, three characters each. "a\..\..\b" empties the text at the first "..", counts
      // one up-level at the second and ends as "..\b\".
      if (!ends.empty()) {
        ends.pop_back();
        rebuilt.resize(ends.empty() ? static_cast<std::size_t>(upLevels) * 3 : ends.back());
      } else if (kind & kPathRelative) {
        ++upLevels;
        rebuilt += u"..\\";
      }
      continue;
    }
    rebuilt += component;
    rebuilt += u'\\';
    ends.push_back(rebuilt.size());
  }
  text = std::move(rebuilt);
  // Up-levels count as components of the text too: a relative path's
  // suffixes run back over them.
  std::vector<std::size_t> starts;
  for (int i = 0; i < upLevels; ++i) starts.push_back(static_cast<std::size_t>(i) * 3);
  std::size_t previous = static_cast<std::size_t>(upLevels) * 3;
  for (std::size_t end : ends) {
    starts.push_back(previous);
    previous = end;
  }
  // Entry 0 covers no components, so a path with empty text still has an entry for MakeRelative to
  // read. "..\b\" has starts 0 and 3 and gives 0, 2, 5.
  suffixLengths.assign(1, 0);
  for (std::size_t k = starts.size(); k-- > 0;) suffixLengths.push_back(static_cast<int>(text.size() - starts[k]));
}

std::u16string CFilePath::GetPath() const {
  std::u16string path;
  if (kind & kPathServer) {
    path = u"\\\\" + server;
  } else if (kind & kPathDrive) {
    path += drive;
    path += u':';
  }
  if (kind & kPathRooted) path += u'\\';
  return path + text;
}

bool CFilePath::MakeRelative(const CFilePath& inner, std::u16string& remainder) const {
  // A base that names a server alone also holds its shares, which Set keeps in the server name:
  // "\\srv" against "\\srv\share\dir" leaves "share\dir\".
  if (kind == inner.kind && (kind & kPathServer) && text.empty()) {
    const std::u16string_view innerServer(inner.server);
    if (innerServer.size() > server.size() && innerServer[server.size()] == u'\\' &&
        EqualNoCase(innerServer.substr(0, server.size()), server)) {
      remainder = std::u16string(innerServer.substr(server.size() + 1));
      if (!inner.text.empty()) remainder += u'\\' + inner.text;
      return true;
    }
  }
  // Only a root that the inner path states is compared; "\a\b" is taken to lie on the base's own
  // drive or share.
  if (inner.kind & kPathServer) {
    if (!(kind & kPathServer) || !EqualNoCase(server, inner.server)) return false;
  }
  if (inner.kind & kPathDrive) {
    if (!(kind & kPathDrive) ||
        !EqualNoCase(std::u16string_view(&drive, 1), std::u16string_view(&inner.drive, 1))) {
      return false;
    }
  }
  if (inner.kind & kPathRooted) {
    if (kind & kPathRelative) return false;
    if (inner.text.size() < text.size()) return false;
    if (!EqualNoCase(std::u16string_view(inner.text).substr(0, text.size()), text)) return false;
    remainder = inner.text.substr(text.size());
    return true;
  }
  // A relative inner path is read from the base folder: after climbing u levels it must come down
  // through the base's last u components again. For "C:\a\b" and "..\b\c", u is 1, the compared
  // suffix is "b\" and the remainder "c\"; "..\c" fails.
  const int u = inner.upLevels;
  int n = ComponentCount();
  if (!(kind & kPathRooted)) {
    if (n < u) return false;
    n = u;
  } else {
    // Climbing stops at the root, so "..\..\a\x" against "C:\a" needs only "a\" to match.
    n = std::min(n, u);
  }
  const std::size_t compared = static_cast<std::size_t>(suffixLengths[static_cast<std::size_t>(n)]);
  const std::u16string_view below = std::u16string_view(inner.text).substr(static_cast<std::size_t>(u) * 3);
  if (below.size() < compared) return false;
  const std::u16string_view last = std::u16string_view(text).substr(text.size() - compared);
  if (!EqualNoCase(below.substr(0, compared), last)) return false;
  remainder = std::u16string(below.substr(compared));
  return true;
}

CAbsoluteFilePath::CAbsoluteFilePath(const IAbsoluteFilePath& other) {
  // Another CAbsoluteFilePath already holds the parsed parts, which are copied unchecked; a
  // different implementation is parsed from its text and may raise 161 here.
  if (const auto* absolute = dynamic_cast<const CAbsoluteFilePath*>(&other)) {
    path_.Assign(absolute->path_);
  } else {
    Set(other.GetPath());
  }
}

int CAbsoluteFilePath::GetRootLength() const {
  const int kind = path_.kind;
  // Tested first because "X:" without a separator has the drive bit as well, yet counts as no
  // root.
  if (kind & kPathRelative) return 0;
  if (kind & kPathServer) return static_cast<int>(path_.server.size()) + 3;
  if (kind & kPathDrive) return 3;
  return 1;
}

namespace {

void CheckAbsolute(int kind, std::u16string_view text) {
  // Equality, not a bit test: server and drive paths carry the rooted bit too, and only a bare
  // "\dir" is meant here.
  if ((kind & kPathRelative) || kind == kPathRooted) {
    ThrowServerException("CAbsoluteFilePath::Set", kBadPathname,
                         u"The path '%s' must be absolute with either the server or drive specified", {text});
  }
}

}  // namespace

void CAbsoluteFilePath::Set(std::u16string_view text) {
  CheckAbsolute(GetPathKind(text), text);
  path_.Set(text);
}

void CAbsoluteFilePath::Assign(const CFilePath& other) {
  CheckAbsolute(other.kind, other.GetPath());
  path_.Assign(other);
}

}  // namespace NAuxiliary
