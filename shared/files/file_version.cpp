/*
 * Finds a four-number version note in an ELF file by decoding the headers itself, through a read
 * callback, so the file is neither loaded nor run. ReadVersionStamp checks the identification
 * bytes, sets up an Image with the file's word size and byte order, and walks the program headers,
 * then the section headers if those gave nothing. Both walks pass note areas to StampIn, which
 * compares type, sizes and owner. GetFileVersionInfoText supplies a callback over a file stream
 * and turns the outcome into a code and a text; the other text routines build on it.
 */
#include "shared/files/file_version.h"

#include <cstring>
#include <fstream>

#include "platform/files/path_conversion.h"

namespace qv::shared {
namespace {

// The parts of the ELF format the reader looks at.
constexpr unsigned char kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr unsigned char kClass32 = 1;
constexpr unsigned char kClass64 = 2;
constexpr unsigned char kLittleEndian = 1;
constexpr unsigned char kBigEndian = 2;
constexpr std::uint32_t kProgramNote = 4;  // PT_NOTE
constexpr std::uint32_t kSectionNote = 7;  // SHT_NOTE
// Far more than any file here holds: a damaged header cannot make the
// reader walk for ever.
constexpr std::uint64_t kMostEntries = 4096;
// 1048576 bytes; notes beyond that point of an area are not looked at.
constexpr std::uint64_t kMostNoteBytes = 1 << 20;

// Decodes numbers byte by byte in the file's own order, so the byte order and alignment rules of
// the host play no part. It keeps a reference to the callback, not a copy, so the callback must
// outlive it.
class Image {
 public:
  Image(const ReadAt& read, bool wide, bool big) : read_(read), wide_(wide), big_(big) {}

  bool Bytes(std::uint64_t offset, std::size_t size, void* out) const { return read_(offset, size, out); }
  bool U16(std::uint64_t offset, std::uint16_t& value) const {
    unsigned char b[2];
    if (!Bytes(offset, 2, b)) return false;
    value = big_ ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
    return true;
  }
  bool U32(std::uint64_t offset, std::uint32_t& value) const {
    unsigned char b[4];
    if (!Bytes(offset, 4, b)) return false;
    value = 0;
    // The highest byte goes in first: the little-endian bytes 56 51 00 00 are taken from the back
    // and give 0x5156.
    for (int i = 0; i < 4; ++i) value = value << 8 | b[big_ ? i : 3 - i];
    return true;
  }
  bool U64(std::uint64_t offset, std::uint64_t& value) const {
    unsigned char b[8];
    if (!Bytes(offset, 8, b)) return false;
    value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | b[big_ ? i : 7 - i];
    return true;
  }
  // An address-sized field.
  bool Word(std::uint64_t offset, std::uint64_t& value) const {
    if (wide_) return U64(offset, value);
    std::uint32_t narrow = 0;
    if (!U32(offset, narrow)) return false;
    value = narrow;
    return true;
  }
  bool Wide() const { return wide_; }
  // Decodes bytes already fetched, whereas U16 reads them from the file first.
  std::uint16_t Number(const unsigned char* b) const {
    return big_ ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
  }

 private:
  const ReadAt& read_;
  bool wide_;
  bool big_;
};

// 9 becomes 12 and 8 stays 8. The 64-bit parameter matters: a size of 0xFFFFFFFF rounds up to
// 0x100000000 instead of wrapping to 0.
std::uint64_t Aligned4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// The stamp among the notes of one note area.
std::optional<FileVersion> StampIn(const Image& image, std::uint64_t offset, std::uint64_t size) {
  if (size > kMostNoteBytes) size = kMostNoteBytes;
  constexpr std::uint32_t kOwnerSize = sizeof kVersionNoteOwner;
  std::uint64_t at = 0;
  // A note starts with three 32-bit fields, 12 bytes. For the stamp, with an owner of 9 bytes and
  // 8 bytes of numbers, the owner is at 12, the numbers at 24 and the next note at 32.
  while (at + 12 <= size) {
    std::uint32_t name_size = 0, desc_size = 0, type = 0;
    if (!image.U32(offset + at, name_size) || !image.U32(offset + at + 4, desc_size) ||
        !image.U32(offset + at + 8, type))
      return std::nullopt;
    const std::uint64_t name_at = at + 12;
    const std::uint64_t desc_at = name_at + Aligned4(name_size);
    const std::uint64_t next = desc_at + Aligned4(desc_size);
    // A note that claims to reach past its area ends the search of that area before its content is
    // read.
    if (next > size) return std::nullopt;
    // The sizes are compared before anything is copied, so the two fixed buffers below fit
    // exactly. The owner's size includes its NUL.
    if (type == kVersionNoteType && name_size == kOwnerSize && desc_size == 8) {
      char owner[kOwnerSize];
      unsigned char numbers[8];
      if (image.Bytes(offset + name_at, kOwnerSize, owner) &&
          std::memcmp(owner, kVersionNoteOwner, kOwnerSize) == 0 && image.Bytes(offset + desc_at, 8, numbers)) {
        return FileVersion{image.Number(numbers), image.Number(numbers + 2), image.Number(numbers + 4),
                           image.Number(numbers + 6)};
      }
    }
    // At least 12 bytes further on than before, even for a note with empty parts, so the loop
    // ends.
    at = next;
  }
  return std::nullopt;
}

// Entries of a header table: (offset of the table, entry size, count).
struct Table {
  std::uint64_t offset = 0;
  std::uint16_t entry = 0;
  std::uint16_t count = 0;
};

std::optional<FileVersion> FromSegments(const Image& image, const Table& table) {
  for (std::uint64_t i = 0; i < table.count && i < kMostEntries; ++i) {
    // The step is the entry size the file states, which may exceed the fields known here; the
    // caller has turned away smaller ones.
    const std::uint64_t at = table.offset + i * table.entry;
    std::uint32_t type = 0;
    std::uint64_t offset = 0, size = 0;
    if (!image.U32(at, type)) return std::nullopt;
    if (type != kProgramNote) continue;
    // The two ELF classes order a program header differently: offset and file size are at 8 and 32
    // in the 64-bit form, at 4 and 16 in the 32-bit form.
    const bool ok = image.Wide() ? image.Word(at + 8, offset) && image.Word(at + 32, size)
                                 : image.Word(at + 4, offset) && image.Word(at + 16, size);
    if (!ok) return std::nullopt;
    if (auto stamp = StampIn(image, offset, size)) return stamp;
  }
  return std::nullopt;
}

std::optional<FileVersion> FromSections(const Image& image, const Table& table) {
  for (std::uint64_t i = 0; i < table.count && i < kMostEntries; ++i) {
    const std::uint64_t at = table.offset + i * table.entry;
    std::uint32_t type = 0;
    std::uint64_t offset = 0, size = 0;
    // A section header begins with its name field, so the type is at 4 and not at 0 as in a
    // program header.
    if (!image.U32(at + 4, type)) return std::nullopt;
    if (type != kSectionNote) continue;
    const bool ok = image.Wide() ? image.Word(at + 24, offset) && image.Word(at + 32, size)
                                 : image.Word(at + 16, offset) && image.Word(at + 20, size);
    if (!ok) return std::nullopt;
    if (auto stamp = StampIn(image, offset, size)) return stamp;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileVersion> ReadVersionStamp(const ReadAt& read, bool* is_elf) {
  if (is_elf) *is_elf = false;
  unsigned char ident[16];
  if (!read(0, sizeof ident, ident) || std::memcmp(ident, kElfMagic, 4) != 0) return std::nullopt;
  if ((ident[4] != kClass32 && ident[4] != kClass64) || (ident[5] != kLittleEndian && ident[5] != kBigEndian))
    return std::nullopt;
  const Image image(read, ident[4] == kClass64, ident[5] == kBigEndian);
  Table segments, sections;
  std::uint64_t program_offset = 0, section_offset = 0;
  const bool ok = image.Wide()
                      ? image.Word(32, program_offset) && image.Word(40, section_offset) &&
                            image.U16(54, segments.entry) && image.U16(56, segments.count) &&
                            image.U16(58, sections.entry) && image.U16(60, sections.count)
                      : image.Word(28, program_offset) && image.Word(32, section_offset) &&
                            image.U16(42, segments.entry) && image.U16(44, segments.count) &&
                            image.U16(46, sections.entry) && image.U16(48, sections.count);
  if (!ok) return std::nullopt;
  // Set only once the header fields could be read, so a file cut off inside its header counts as
  // no ELF file.
  if (is_elf) *is_elf = true;
  segments.offset = program_offset;
  sections.offset = section_offset;
  const std::uint16_t program_entry = image.Wide() ? 56 : 32;
  const std::uint16_t section_entry = image.Wide() ? 64 : 40;
  // Offset 0 means that there is no such table. Entries smaller than the known header would make
  // field reads run into the following entry, so that table is passed over.
  if (program_offset != 0 && segments.entry >= program_entry)
    if (auto stamp = FromSegments(image, segments)) return stamp;
  if (section_offset != 0 && sections.entry >= section_entry)
    if (auto stamp = FromSections(image, sections)) return stamp;
  return std::nullopt;
}

int GetFileVersionInfoText(std::string_view path, std::string& text) {
  text.clear();
  try {
    std::ifstream file(qv::sys::ToNativePath(path), std::ios::binary);
    if (!file) return 1;
    const ReadAt read = [&file](std::uint64_t offset, std::size_t size, void* out) {
      // A short read leaves the fail state set, and seekg would then fail too; clearing it lets
      // one failed read be followed by others.
      file.clear();
      file.seekg(static_cast<std::streamoff>(offset));
      if (!file) return false;
      file.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
      return file.gcount() == static_cast<std::streamsize>(size);
    };
    bool is_elf = false;
    const std::optional<FileVersion> stamp = ReadVersionStamp(read, &is_elf);
    if (!stamp) return is_elf ? kNoVersionStamp : 1;
    text = std::to_string((*stamp)[0]) + "." + std::to_string((*stamp)[1]) + "." + std::to_string((*stamp)[2]) +
           "." + std::to_string((*stamp)[3]);
    return 0;
  } catch (...) {
    // An exception may come after part of the text was built; callers get code 1 with an empty
    // text.
    text.clear();
    return 1;
  }
}

std::string GetFileVersionText(std::string_view path) {
  std::string text;
  return GetFileVersionInfoText(path, text) == 0 ? text : std::string();
}

int GetFileVersionString(std::string_view path, std::string& text) { return GetFileVersionInfoText(path, text); }

}  // namespace qv::shared
