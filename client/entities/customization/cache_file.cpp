/*
 * Converts a section text to the bytes of a cache file and back. Encoding puts a keyed digest
 * before the UTF-8 text, compresses both and adds the header; decoding undoes this in reverse and
 * gives an empty text at the first check that fails. Both directions call CacheDigest, so a change
 * to it makes existing files unreadable.
 */
#include "client/entities/customization/cache_file.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "client/core/text/digests.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::customization {
namespace {

constexpr std::string_view kMagic = "[NB90]";
// The 6 characters of the magic plus 8 hexadecimal digits.
constexpr std::size_t kHeaderBytes = 14;
constexpr std::size_t kDigestChars = 8;
constexpr std::size_t kSlack = 100;

// Sets no limit on the number of digits itself; the caller passes exactly 8, so the value fits in
// 32 bits. "0000001f" gives 31.
bool ParseHexLength(std::string_view digits, std::size_t& length) {
  length = 0;
  for (const char c : digits) {
    int value = 0;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else return false;
    length = length * 16 + static_cast<std::size_t>(value);
  }
  return true;
}

// Inflates into at most `limit` bytes; false when the stream is damaged
// or holds more.
bool Inflate(std::string_view compressed, std::size_t limit, std::string& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  out.assign(limit, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(limit);
  int result = inflate(&stream, Z_FINISH);
  // Output that exactly fills the buffer can end here before zlib has seen the end of the stream.
  // One spare byte tells the cases apart: if it gets written, the data is longer than the limit.
  if (result == Z_BUF_ERROR && stream.avail_out == 0) {
    // The buffer is full: sound only when nothing more comes out.
    char extra = 0;
    stream.next_out = reinterpret_cast<Bytef*>(&extra);
    stream.avail_out = 1;
    result = inflate(&stream, Z_FINISH);
    if (stream.avail_out == 0) result = Z_BUF_ERROR;
  }
  // Read before inflateEnd, while the stream's counters still hold.
  const std::size_t produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return false;
  out.resize(produced);
  return true;
}

}  // namespace

std::string CacheDigest(std::string_view key, std::string_view utf8) {
  Md5 md5;
  md5.Update(key.data(), key.size());
  md5.Update(utf8.data(), utf8.size());
  md5.Final();
  const std::string hex = md5.HexDigest();
  DWORD crc = 0;
  Crc32String(hex.c_str(), &crc);
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

std::string EncodeCacheFile(std::string_view key, const CBstr& text) {
  const std::string utf8 = qv::text::Utf16ToUtf8(text.View());
  const std::string stored = CacheDigest(key, utf8) + utf8;
  // The worst-case size goes in, so compress2 has room enough; it then sets size to the bytes
  // really used, and the file is cut to that.
  uLongf size = compressBound(static_cast<uLong>(stored.size()));
  std::string file(kHeaderBytes + size, '\0');
  char header[kHeaderBytes + 1];
  // The length counts the digest too: 23 bytes of UTF-8 make 31 stored bytes and the header
  // "[NB90]0000001f".
  std::snprintf(header, sizeof header, "[NB90]%08x", static_cast<unsigned>(stored.size()));
  file.replace(0, kHeaderBytes, header, kHeaderBytes);
  if (compress2(reinterpret_cast<Bytef*>(file.data() + kHeaderBytes), &size,
                reinterpret_cast<const Bytef*>(stored.data()), static_cast<uLong>(stored.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    // An empty result is how the caller learns that compression failed.
    return std::string();
  }
  file.resize(kHeaderBytes + size);
  return file;
}

CBstr DecodeCacheFile(std::string_view key, std::string_view bytes) {
  if (bytes.size() < kHeaderBytes || bytes.substr(0, kMagic.size()) != kMagic) return CBstr();
  std::size_t length = 0;
  if (!ParseHexLength(bytes.substr(kMagic.size(), 8), length)) return CBstr();
  // With 10 compressed bytes, for example, the check below accepts an announced length of at most
  // 10 * 1100 + 100 = 11100.
  const std::string_view compressed = bytes.substr(kHeaderBytes);
  // The announced length decides the buffer: refuse one no sound file of
  // this size can have before allocating it.
  if (length > kMaxStoredBytes || length > compressed.size() * kMaxInflation + kSlack) return CBstr();
  std::string stored;
  if (!Inflate(compressed, length + kSlack, stored)) return CBstr();
  if (stored.size() < kDigestChars) return CBstr();
  const std::string_view digest = std::string_view(stored).substr(0, kDigestChars);
  const std::string_view utf8 = std::string_view(stored).substr(kDigestChars);
  if (qv::text::CompareNoCase(digest, std::string_view(CacheDigest(key, utf8))) != 0) return CBstr();
  if (!qv::text::IsValidUtf8(utf8)) return CBstr();
  return CBstr(qv::text::Utf8ToUtf16(utf8));
}

}  // namespace qv::customization
