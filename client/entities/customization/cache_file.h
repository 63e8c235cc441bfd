#pragma once
// One cached section text per file ("<Section>Cust.frc"): "[NB90]", the
// stored length as 8 lower-case hexadecimal digits, then the stored text
// compressed as one zlib stream. The stored text is the text's digest (8
// hexadecimal digits) followed by the text in UTF-8.
//
// A cache file is outside input: whoever can write the folder can write
// it. So the digest is keyed with a secret of the cache folder (cache_store.h)
// that only this user can read: a file made without the key, or copied from
// another user's folder, does not verify and counts as no cache, so no
// section (and no permission it carries) comes from a forged file. Lengths
// are checked before anything is allocated for them.
#include <cstddef>
#include <string>
#include <string_view>

#include "client/core/text/cbstr.h"

namespace qv::customization {

// The longest stored text a cache file may announce.
inline constexpr std::size_t kMaxStoredBytes = std::size_t{256} << 20;
// What one compressed byte can grow into at most (deflate's limit is
// about 1032), so a small file cannot make the reader allocate much.
inline constexpr std::size_t kMaxInflation = 1100;

// The digest of a text's UTF-8 bytes under a key: the CRC-32 (as 8
// lower-case hexadecimal digits) of the MD5 hexadecimal text of key + text.
std::string CacheDigest(std::string_view key, std::string_view utf8);

// The file's bytes for a text.
std::string EncodeCacheFile(std::string_view key, const CBstr& text);
// The text of a file's bytes; empty for anything that is not a sound file
// made with the key (wrong header, announced length above the limits,
// damaged stream, data longer than announced plus 100 bytes, digest
// mismatch, text that is not UTF-8).
CBstr DecodeCacheFile(std::string_view key, std::string_view bytes);

}  // namespace qv::customization
