#pragma once
// Integrity values over texts: CRC-32 of byte and wide texts, MD5 fed in
// chunks, and the salted MD5 text digest that signs the customization
// cache file. The cache file is checked by recomputing the same values, so
// none of them may change between builds.
#include <array>
#include <cstdint>
#include <string>

#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/crypto/digest.h"

// The CRC-32 of the bytes up to the terminating NUL (a null text is empty).
// Returns S_OK.
HRESULT Crc32String(const char* text, DWORD* crc);
// The CRC-32 of the low byte of each UTF-16 unit up to the terminating NUL;
// the high bytes do not count, so an ASCII text gives the value of its
// byte form. Returns S_OK.
HRESULT Crc32WideLowBytes(const OLECHAR* text, DWORD* crc);

// MD5 fed in chunks. After Final the digest is fixed: further Update and
// Final calls are ignored until Init starts over.
class Md5 {
 public:
  Md5() { Init(); }
  void Init();
  void Update(const void* bytes, std::size_t count);
  void Final();
  // 32 lower-case hexadecimal digits; empty before Final.
  std::string HexDigest() const;

 private:
  qv::crypto::Digest digest_{qv::crypto::DigestAlgorithm::kMd5};
  std::array<std::uint8_t, 16> result_{};
  bool finalised_ = false;
};

// MD5 over a fixed salt text (a class identifier written in lower case
// within parentheses, 38 characters) followed by the bytes of the text, as
// 32 lower-case hexadecimal digits. A null text is empty.
HRESULT SaltedMd5Hex(const char* text, std::string* hex);
