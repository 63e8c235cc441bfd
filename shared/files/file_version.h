#pragma once
// File versions of the deliverables. A library or program here carries no
// version resource; instead each carries its version as an ELF note
// (owner "Quorvane", type kVersionNoteType, four 16-bit numbers: major,
// minor, release, build), written at build time from the one configured
// version (version_stamp.cpp). These routines read it from the file
// without loading it, so a set-up program may compare versions of files it
// is about to replace. None of them raises.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shared {

inline constexpr std::uint32_t kVersionNoteType = 0x5156;
inline constexpr char kVersionNoteOwner[] = "Quorvane";
// What the reader answers for a readable file that carries no stamp.
inline constexpr int kNoVersionStamp = 1813;

using FileVersion = std::array<std::uint16_t, 4>;

// Reads `size` bytes at `offset` of a file into `out`; false when they are
// not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, void* out)>;

// The stamp of an ELF image reached through `read`: the notes of its note
// segments, then of its note sections. Nothing when the image is no ELF
// file, is damaged or carries no stamp; `is_elf` says which.
std::optional<FileVersion> ReadVersionStamp(const ReadAt& read, bool* is_elf = nullptr);

// 0 with the four numbers in decimal joined by dots ("8.0.1.0"); 1 when the
// file is missing or cannot be read as an ELF file; kNoVersionStamp when it
// carries no stamp. `text` is emptied first.
int GetFileVersionInfoText(std::string_view path, std::string& text);
// The text of GetFileVersionInfoText; empty when there is none.
std::string GetFileVersionText(std::string_view path);
// The set-up tool's name for the same reading: the version text a set-up
// file records for a deliverable, with the codes of GetFileVersionInfoText.
// The stamp is the file's one version block, so there is no language to
// choose between.
int GetFileVersionString(std::string_view path, std::string& text);

}  // namespace qv::shared
