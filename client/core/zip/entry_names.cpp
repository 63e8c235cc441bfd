/*
 * Translates names between wide local paths, UTF-8 archive entries and readable error text. Bytes
 * that are not UTF-8 travel inside wide text as lone units from 0xDC80 to 0xDCFF, so they can be
 * told from real characters later.
 */
#include "client/core/zip/entry_names.h"

#include "platform/text/code_page.h"
#include "platform/text/utf.h"

namespace NAuxiliary {

std::string EntryNameOfLocal(std::u16string_view path) {
  std::string entry;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find(u'/', start);
    const std::u16string_view component =
        path.substr(start, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - start);
    const std::string bytes = qv::text::Utf16ToFileName(component);
    // Decided for each component alone, so a code-page folder name does not change how a UTF-8
    // file name below it is read.
    entry += qv::text::IsValidUtf8(bytes) ? bytes : qv::text::Windows1252ToUtf8(bytes);
    if (slash == std::u16string_view::npos) return entry;
    entry += '/';
    start = slash + 1;
  }
}

std::optional<std::string> LocalNameOfEntry(std::string_view stored, bool flaggedUtf8) {
  if (qv::text::IsValidUtf8(stored)) return std::string(stored);
  if (flaggedUtf8) return std::nullopt;
  return qv::text::Windows1252ToUtf8(stored);
}

std::u16string ShownEntryName(std::string_view stored) {
  const std::u16string wide = qv::text::FileNameToUtf16(stored);
  std::u16string shown;
  char16_t previous = 0;
  for (const char16_t unit : wide) {
    // A low surrogate after a high one is half of a character.
    const bool pair = previous >= 0xD800 && previous <= 0xDBFF;
    previous = unit;
    if (unit < 0xDC80 || unit > 0xDCFF || pair) {
      shown.push_back(unit);
      continue;
    }
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // The byte 0xE9 arrives as the unit 0xDCE9; taking off 0xDC00 gives 0xE9, shown as "\xE9".
    const unsigned byte = unit - 0xDC00u;
    shown += u"\\x";
    shown.push_back(kDigits[byte >> 4]);
    shown.push_back(kDigits[byte & 0xF]);
  }
  return shown;
}

}  // namespace NAuxiliary
