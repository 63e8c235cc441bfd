/*
 * Finds the file version and company name in a Windows program file by reading its bytes, without
 * asking the system. ReadFileVersionStrings loads the file and ParseFileVersionStrings follows the
 * path through it: headers, section table, three levels of resource directory, then the nested
 * version blocks. Reads of numbers go through Reader, whose U16 and U32 do not check bounds; the
 * callers establish the range first, with Has or with the limits of an enclosing block. Damaged
 * structures on the way to the version number end in an empty result.
 */
#include "transport/http/version_resource.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files/path_conversion.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::transport {

namespace {

// Program files larger than this are not read.
constexpr std::size_t kMaxImageSize = std::size_t{256} << 20;
constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// Reads little-endian numbers at offsets that need no alignment, whatever the byte order of the
// machine. It only views the bytes, so the image must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Has(std::size_t offset, std::size_t count) const {
    // Compares by subtraction because offset + count could wrap around for a huge count and pass
    // the test.
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  std::uint16_t U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(Byte(offset) | (Byte(offset + 1) << 8));
  }
  std::uint32_t U32(std::size_t offset) const {
    return static_cast<std::uint32_t>(U16(offset)) | (static_cast<std::uint32_t>(U16(offset + 2)) << 16);
  }

 private:
  std::uint32_t Byte(std::size_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
  std::string_view bytes_;
};

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

// Turns an address in the loaded image into an offset in the file. With a section at address
// 0x3000 stored at 0x1200, address 0x3010 gives 0x1210. An address beyond the section's stored
// bytes exists only in memory and gives nothing.
std::optional<std::size_t> FileOffset(const std::vector<Section>& sections, std::uint32_t rva) {
  for (const Section& s : sections) {
    const std::uint32_t size = std::max(s.virtualSize, s.rawSize);
    if (rva >= s.virtualAddress && rva - s.virtualAddress < size && rva - s.virtualAddress < s.rawSize) {
      return static_cast<std::size_t>(s.rawOffset) + (rva - s.virtualAddress);
    }
  }
  return std::nullopt;
}

// The first entry of a resource directory (or the one with this id).
std::optional<std::uint32_t> DirectoryEntry(const Reader& r, std::size_t base, std::size_t directory,
                                            std::optional<std::uint32_t> id) {
  if (!r.Has(base + directory, 16)) return std::nullopt;
  // Named entries are counted at offset 12 and numbered ones at 14; both kinds follow the 16-byte
  // header in one array.
  const std::size_t count =
      static_cast<std::size_t>(r.U16(base + directory + 12)) + r.U16(base + directory + 14);
  for (std::size_t i = 0; i < count && i < 4096; ++i) {
    const std::size_t entry = base + directory + 16 + i * 8;
    if (!r.Has(entry, 8)) return std::nullopt;
    const std::uint32_t name = r.U32(entry);
    // A set high bit in the first field marks a name given as text, which must not be compared
    // with an id. The returned field has its own high bit, set when it leads to another directory,
    // and the caller has to test it.
    if (!id || (!(name & 0x80000000u) && name == *id)) return r.U32(entry + 4);
  }
  return std::nullopt;
}

// One node of a version block: length, value length, type, key, value and
// children, each aligned to 4 bytes from the start of the block data.
struct Block {
  std::size_t start = 0;
  std::size_t end = 0;
  std::u16string key;
  std::size_t valueStart = 0;
  std::size_t valueBytes = 0;
  std::size_t childrenStart = 0;
};

// Alignment counts from origin, not from the start of the file: offset 1006 with origin 1001 is 5
// bytes in, rounds up to 8 and gives 1009. The offset must not lie before origin.
std::size_t Align4(std::size_t offset, std::size_t origin) { return origin + ((offset - origin + 3) & ~std::size_t{3}); }

std::optional<Block> ReadBlock(const Reader& r, std::size_t origin, std::size_t start, std::size_t limit) {
  if (start + 6 > limit || !r.Has(start, 6)) return std::nullopt;
  Block b;
  b.start = start;
  const std::size_t length = r.U16(start);
  // A length below the 6-byte header is refused, which also guarantees that ForEachChild moves
  // forward. The limit is the parent's end, so a child cannot reach outside its parent.
  if (length < 6 || start + length > limit) return std::nullopt;
  b.end = start + length;
  const std::size_t valueLength = r.U16(start + 2);
  const bool textValue = r.U16(start + 4) == 1;
  std::size_t p = start + 6;
  while (true) {
    if (p + 2 > b.end) return std::nullopt;
    const char16_t c = static_cast<char16_t>(r.U16(p));
    p += 2;
    if (c == 0) break;
    b.key.push_back(c);
  }
  b.valueStart = Align4(p, origin);
  // Text values give their length in UTF-16 units, binary ones in bytes: a text length of 5 means
  // 10 bytes.
  b.valueBytes = textValue ? valueLength * 2 : valueLength;
  // Alignment can step past the block's end. The start is pulled back first, since the subtraction
  // in the next line would wrap otherwise.
  if (b.valueStart > b.end) b.valueStart = b.end;
  if (b.valueBytes > b.end - b.valueStart) b.valueBytes = b.end - b.valueStart;
  b.childrenStart = Align4(b.valueStart + b.valueBytes, origin);
  return b;
}

template <typename Visit>
void ForEachChild(const Reader& r, std::size_t origin, const Block& parent, Visit visit) {
  std::size_t p = parent.childrenStart;
  // childrenStart may lie just past the end after alignment, which simply means no children. An
  // unreadable child ends the walk quietly, and the ones already visited still count.
  for (int guard = 0; p < parent.end && guard < 4096; ++guard) {
    const std::optional<Block> child = ReadBlock(r, origin, p, parent.end);
    if (!child) return;
    visit(*child);
    p = Align4(child->end, origin);
  }
}

std::u16string TextValue(const Reader& r, const Block& b) {
  std::u16string text;
  // Stops at a zero or at the end of the value, so a text without a terminator is read too.
  for (std::size_t p = b.valueStart; p + 2 <= b.valueStart + b.valueBytes; p += 2) {
    const char16_t c = static_cast<char16_t>(r.U16(p));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::u16string Hex8(std::uint32_t value) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out(8, u'0');
  // Fills from the last digit backwards, which keeps leading zeros: 0x040904B0 gives "040904b0".
  for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return out;
}

}  // namespace

std::optional<FileVersionStrings> ParseFileVersionStrings(std::string_view image) {
  const Reader r(image);
  // The 0x40 bytes checked here also cover the header offset read at 0x3C.
  if (!r.Has(0, 0x40) || image[0] != 'M' || image[1] != 'Z') return std::nullopt;
  const std::size_t pe = r.U32(0x3C);
  if (!r.Has(pe, 24) || image.substr(pe, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  const std::size_t sectionCount = r.U16(pe + 6);
  const std::size_t optionalSize = r.U16(pe + 20);
  const std::size_t optional = pe + 24;
  if (!r.Has(optional, 2)) return std::nullopt;
  const std::uint16_t magic = r.U16(optional);
  // The data directories start later in the 64-bit format (0x20B) than in the 32-bit one (0x10B);
  // another magic number gives 0 and is refused below.
  const std::size_t directories = magic == 0x20B ? optional + 112 : magic == 0x10B ? optional + 96 : 0;
  if (directories == 0 || directories + 3 * 8 > optional + optionalSize || !r.Has(directories, 3 * 8)) {
    return std::nullopt;
  }
  // The resource directory is the third of the 8-byte entries, which is why three of them had to
  // fit.
  const std::uint32_t resourceRva = r.U32(directories + 2 * 8);
  std::vector<Section> sections;
  const std::size_t table = optional + optionalSize;
  for (std::size_t i = 0; i < sectionCount && i < 96; ++i) {
    const std::size_t s = table + i * 40;
    if (!r.Has(s, 40)) return std::nullopt;
    // The header stores the size before the address, while Section wants the address first, so the
    // reads are deliberately out of offset order.
    sections.push_back(Section{r.U32(s + 12), r.U32(s + 8), r.U32(s + 16), r.U32(s + 20)});
  }
  const std::optional<std::size_t> base = FileOffset(sections, resourceRva);
  if (!base) return std::nullopt;

  // Type (version) -> name (the first) -> language (the first) -> data.
  std::optional<std::uint32_t> entry = DirectoryEntry(r, *base, 0, kResourceTypeVersion);
  // The two upper levels must lead to a directory, with the high bit set; the language level must
  // lead to data, with it clear. Offsets in the directories count from base.
  if (!entry || !(*entry & 0x80000000u)) return std::nullopt;
  entry = DirectoryEntry(r, *base, *entry & 0x7FFFFFFFu, std::nullopt);
  if (!entry || !(*entry & 0x80000000u)) return std::nullopt;
  entry = DirectoryEntry(r, *base, *entry & 0x7FFFFFFFu, std::nullopt);
  if (!entry || (*entry & 0x80000000u) || !r.Has(*base + *entry, 8)) return std::nullopt;
  // Unlike those offsets, the data's position is an address in the loaded image, so it has to go
  // through FileOffset again.
  const std::uint32_t dataRva = r.U32(*base + *entry);
  const std::uint32_t dataSize = r.U32(*base + *entry + 4);
  const std::optional<std::size_t> data = FileOffset(sections, dataRva);
  if (!data || !r.Has(*data, dataSize)) return std::nullopt;

  const std::size_t origin = *data;
  const std::optional<Block> root = ReadBlock(r, origin, origin, origin + dataSize);
  if (!root || root->key != u"VS_VERSION_INFO" || root->valueBytes < 52) return std::nullopt;
  if (r.U32(root->valueStart) != kFixedFileInfoSignature) return std::nullopt;
  const std::uint32_t ms = r.U32(root->valueStart + 8);
  const std::uint32_t ls = r.U32(root->valueStart + 12);
  FileVersionStrings result;
  result.fileVersion = text::Utf8ToUtf16(std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." +
                                          std::to_string(ls >> 16) + "." + std::to_string(ls & 0xFFFF));

  // Only the first translation is used, and it names the one string table searched for the company
  // name. Without a translation, or without that table, the name stays empty and the version is
  // still returned.
  std::optional<std::uint32_t> translation;
  ForEachChild(r, origin, *root, [&](const Block& child) {
    if (child.key != u"VarFileInfo") return;
    ForEachChild(r, origin, child, [&](const Block& var) {
      if (var.key == u"Translation" && var.valueBytes >= 4 && !translation) {
        // Language in the high half, code page in the low half.
        translation = (static_cast<std::uint32_t>(r.U16(var.valueStart)) << 16) | r.U16(var.valueStart + 2);
      }
    });
  });
  if (translation) {
    const std::u16string tableKey = Hex8(*translation);
    ForEachChild(r, origin, *root, [&](const Block& child) {
      if (child.key != u"StringFileInfo") return;
      ForEachChild(r, origin, child, [&](const Block& stringTable) {
        // The key is hexadecimal text and files write its letters in either case.
        if (!text::EqualsNoCase(stringTable.key, tableKey)) return;
        ForEachChild(r, origin, stringTable, [&](const Block& entryBlock) {
          if (entryBlock.key == u"CompanyName" && result.companyName.empty()) {
            result.companyName = TextValue(r, entryBlock);
          }
        });
      });
    });
  }
  return result;
}

std::optional<FileVersionStrings> ReadFileVersionStrings(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(text::Utf16ToUtf8(sys::ToNativePath(path)), std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg reports failure as -1, so this one test covers a failed seek as well as an empty file.
  if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxImageSize) return std::nullopt;
  in.seekg(0, std::ios::beg);
  std::string image(static_cast<std::size_t>(size), '\0');
  if (!in.read(image.data(), size)) return std::nullopt;
  return ParseFileVersionStrings(image);
}

}  // namespace qv::transport
