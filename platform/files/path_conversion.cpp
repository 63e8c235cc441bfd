/*
 * Rewrites separators in a copy of the path, with one template per direction shared by the char
 * and char16_t overloads. The way back is not exact: "C:\tmp" becomes "/tmp", and that becomes
 * "\tmp" without its drive.
 */
#include "platform/files/path_conversion.h"

namespace qv::sys {
namespace {

template <class CharT>
bool IsDriveLetter(CharT c) {
  return (c >= CharT('A') && c <= CharT('Z')) || (c >= CharT('a') && c <= CharT('z'));
}

template <class CharT>
std::basic_string<CharT> Native(std::basic_string_view<CharT> path) {
  // The size test comes first, so empty and one-character paths are not indexed past their end.
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == CharT(':')) {
    path.remove_prefix(2);
    // "C:" alone is the drive's root.
    if (path.empty()) return std::basic_string<CharT>(1, CharT('/'));
  }
  std::basic_string<CharT> out(path);
  for (CharT& c : out) {
    if (c == CharT('\\')) c = CharT('/');
  }
  return out;
}

template <class CharT>
std::basic_string<CharT> Server(std::basic_string_view<CharT> path) {
  std::basic_string<CharT> out(path);
  for (CharT& c : out) {
    if (c == CharT('/')) c = CharT('\\');
  }
  return out;
}

}  // namespace

std::string ToNativePath(std::string_view path) { return Native(path); }
std::u16string ToNativePath(std::u16string_view path) { return Native(path); }
std::string ToServerPath(std::string_view path) { return Server(path); }
std::u16string ToServerPath(std::u16string_view path) { return Server(path); }

}  // namespace qv::sys
