#pragma once
// The names of archive entries beside the local names they stand for.
// Entries are named in UTF-8; a local file or folder whose name is not
// UTF-8 was named under a code page, and so is an entry written by a
// client that stores code-page names (the entry's UTF-8 flag clear). Both
// are read as the Western Windows code page, so that such a file is
// neither lost nor merged with another whose name differs only in the
// bytes that are not UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace NAuxiliary {

// The entry name of a local path below the archive's base: '/' between
// the components, each a name from the walk (wide text that may carry
// bytes that are not UTF-8, platform/text FileNameToUtf16).
std::string EntryNameOfLocal(std::u16string_view path);

// The UTF-8 name an entry stands for: its stored bytes when they are
// UTF-8, else their code-page reading when the entry's UTF-8 flag is
// clear; nothing when a flagged entry's name is not UTF-8.
std::optional<std::string> LocalNameOfEntry(std::string_view stored, bool flaggedUtf8);

// The stored bytes for an error text: every byte that is not UTF-8 as
// "\xNN".
std::u16string ShownEntryName(std::string_view stored);

}  // namespace NAuxiliary
