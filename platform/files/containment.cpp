/*
 * Decides whether a path or name given as text may be used below a folder, and joins it there.
 * Each check first deals with the root in its own way and then passes what is left to
 * CheckComponent, directly or piece by piece through CheckComponents; the first offence found is
 * the answer. The Check functions look only at the text, while JoinBelow also asks the file system
 * about links. The helpers are templates so that UTF-16 and byte strings obey the same rules.
 */
#include "platform/files/containment.h"

#include <sys/stat.h>

#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace qv::sys {
namespace {

template <class CharT>
bool IsSeparator(CharT c) {
  return c == CharT('\\') || c == CharT('/');
}

template <class CharT>
bool IsLetter(CharT c) {
  return (c >= CharT('A') && c <= CharT('Z')) || (c >= CharT('a') && c <= CharT('z'));
}

// A single dot does not count, since it stays in the same folder; ".." and "..." do.
template <class CharT>
bool OnlyDots(std::basic_string_view<CharT> component) {
  if (component.size() < 2) return false;
  for (CharT c : component) {
    if (c != CharT('.')) return false;
  }
  return true;
}

template <class CharT>
bool IsReserved(CharT c) {
  return c == CharT('*') || c == CharT('?') || c == CharT('<') || c == CharT('>') || c == CharT('|') ||
         c == CharT('"');
}

// The checks of one component that hold wherever it stands.
template <class CharT>
PathRefusal CheckComponent(std::basic_string_view<CharT> component) {
  for (CharT c : component) {
    // Without the unsigned cast a UTF-8 byte such as 0xC3 would be negative where char is signed,
    // and would pass for a control character.
    if (static_cast<std::make_unsigned_t<CharT>>(c) < 32) return PathRefusal::kControlCharacter;
    if (c == CharT(':')) return PathRefusal::kStream;
  }
  if (OnlyDots(component)) return PathRefusal::kParentStep;
  return PathRefusal::kNone;
}

// The pair of separators has to be tested before the single one, or "\\server" would be reported
// as kAbsolute. A drive is caught here, before CheckComponent would call its colon a stream.
template <class CharT>
PathRefusal CheckRoot(std::basic_string_view<CharT> path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return PathRefusal::kSecondRoot;
  if (!path.empty() && IsSeparator(path[0])) return PathRefusal::kAbsolute;
  if (path.size() >= 2 && IsLetter(path[0]) && path[1] == CharT(':')) return PathRefusal::kDrive;
  return PathRefusal::kNone;
}

template <class CharT>
PathRefusal CheckComponents(std::basic_string_view<CharT> path) {
  std::size_t start = 0;
  // The <= gives an empty path, and the empty piece after a trailing separator, a pass as well;
  // empty components are accepted. "a\..\b" yields "a" and then "..", which ends the loop with
  // kParentStep.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const PathRefusal refusal = CheckComponent(path.substr(start, end - start));
    if (refusal != PathRefusal::kNone) return refusal;
    start = end + 1;
  }
  return PathRefusal::kNone;
}

template <class CharT>
PathRefusal Relative(std::basic_string_view<CharT> path) {
  const PathRefusal root = CheckRoot(path);
  if (root != PathRefusal::kNone) return root;
  return CheckComponents(path);
}

template <class CharT>
PathRefusal Single(std::basic_string_view<CharT> name) {
  if (name.empty() || (name.size() == 1 && name[0] == CharT('.'))) return PathRefusal::kEmpty;
  // The root comes before the separator test, so that "\x" is reported as kAbsolute and not as
  // kSeparatorInName.
  const PathRefusal root = CheckRoot(name);
  if (root != PathRefusal::kNone) return root;
  for (CharT c : name) {
    if (IsSeparator(c)) return PathRefusal::kSeparatorInName;
  }
  return CheckComponent(name);
}

}  // namespace

PathRefusal CheckRelativePath(std::u16string_view path) { return Relative(path); }
PathRefusal CheckRelativePath(std::string_view path) { return Relative(path); }
PathRefusal CheckSingleName(std::u16string_view name) { return Single(name); }
PathRefusal CheckSingleName(std::string_view name) { return Single(name); }

PathRefusal CheckLocalFolder(std::u16string_view path) {
  std::u16string_view below = path;
  // "C:\data" is reduced to "\data". "C:" and "C:data" have no separator after the drive, so they
  // are not absolute and the next test refuses them.
  if (below.size() >= 2 && IsLetter(below[0]) && below[1] == u':') below.remove_prefix(2);
  if (below.empty() || !IsSeparator(below[0])) return PathRefusal::kNotAbsolute;
  // A network folder ("\\host\share") is as much the client's choice as a
  // drive; its server name is a component like any other.
  while (!below.empty() && IsSeparator(below[0])) below.remove_prefix(1);
  for (char16_t c : below) {
    if (IsReserved(c)) return PathRefusal::kReservedCharacter;
  }
  return CheckComponents(below);
}

PathRefusal CheckServerFolder(std::u16string_view path) {
  std::u16string_view below = path;
  if (below.size() >= 2 && IsLetter(below[0]) && below[1] == u':') {
    below.remove_prefix(2);
    // "C:\x" goes on with "x", but "C:x" has a drive without being absolute and is refused.
    if (below.empty() || !IsSeparator(below[0])) return PathRefusal::kDrive;
    below.remove_prefix(1);
  } else if (below.size() >= 2 && IsSeparator(below[0]) && IsSeparator(below[1])) {
    below.remove_prefix(2);
    // A host name must follow the two separators: "\\" alone and "\\\x" are refused.
    if (below.empty() || IsSeparator(below[0])) return PathRefusal::kSecondRoot;
  } else if (!below.empty() && IsSeparator(below[0])) {
    return PathRefusal::kAbsolute;
  }
  return CheckComponents(below);
}

// The whole text is checked before the file system is touched. The components are then appended
// one at a time and looked at as they are added; nativeFolder itself is not tested, so it may be a
// link.
PathRefusal JoinBelow(std::string_view nativeFolder, std::u16string_view relative, std::string& joined) {
  const PathRefusal refusal = CheckRelativePath(relative);
  if (refusal != PathRefusal::kNone) return refusal;
  std::string path(nativeFolder);
  // A name the walk of a local folder read keeps its bytes, UTF-8 or not:
  // the join names the file that was found.
  const std::string tail = ToNativePath(text::Utf16ToFileName(relative));
  // Only what exists can be a link; below a missing component nothing
  // exists, so the looking stops there.
  bool looking = true;
  std::size_t start = 0;
  while (start < tail.size()) {
    std::size_t end = tail.find('/', start);
    if (end == std::string::npos) end = tail.size();
    const std::string_view component(tail.data() + start, end - start);
    start = end + 1;
    // These components add nothing: "a//./b" below "/f" gives "/f/a/b".
    if (component.empty() || component == ".") continue;
    if (path.empty() || path.back() != '/') path += '/';
    path += component;
    if (!looking) continue;
    struct stat info {};
    // lstat describes the link itself, where stat would follow it and hide it.
    if (::lstat(path.c_str(), &info) != 0) {
      looking = false;
    } else if (S_ISLNK(info.st_mode)) {
      return PathRefusal::kSymlink;
    }
  }
  joined = std::move(path);
  return PathRefusal::kNone;
}

const char* DescribeRefusal(PathRefusal refusal) {
  switch (refusal) {
    case PathRefusal::kNone: return "contained";
    case PathRefusal::kEmpty: return "no name";
    case PathRefusal::kParentStep: return "a parent step";
    case PathRefusal::kAbsolute: return "an absolute path";
    case PathRefusal::kSecondRoot: return "a network root";
    case PathRefusal::kDrive: return "a drive";
    case PathRefusal::kStream: return "a stream or drive colon";
    case PathRefusal::kSeparatorInName: return "a separator in a name";
    case PathRefusal::kControlCharacter: return "a control character";
    case PathRefusal::kReservedCharacter: return "a reserved character";
    case PathRefusal::kNotAbsolute: return "a folder that is not absolute";
    case PathRefusal::kSymlink: return "a symbolic link";
  }
  // Reached only by a value that is no enumerator. The switch has no default, which lets a
  // compiler warn when a new refusal gets no phrase.
  return "unknown";
}

}  // namespace qv::sys
