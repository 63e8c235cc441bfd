/*
 * Computes CRC-32 values of narrow and wide text and MD5 digests, plain or salted. Md5 takes bytes
 * through Update until Final stores the result; from then on Update does nothing until Init starts
 * over, and before Final HexDigest gives an empty text.
 */
#include "client/core/text/digests.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/crypto/crc32.h"
#include "platform/crypto/hex.h"

namespace {

// Digests made with one salt can only be checked with the same salt, so
// this value never changes.
constexpr GUID kDigestSalt = qv::GuidFrom("4E2B9C71-0A3D-4F58-B6E1-9D27C05A83F4");

// Parentheses, dashes and lower-case digits are all hashed, so changing this format changes every
// salted digest just as a new salt would. The text has 38 characters and fits the buffer with its
// NUL.
std::string SaltText() {
  char text[40];
  std::snprintf(text, sizeof text, "(%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x)",
                static_cast<unsigned>(kDigestSalt.Data1), kDigestSalt.Data2, kDigestSalt.Data3,
                kDigestSalt.Data4[0], kDigestSalt.Data4[1], kDigestSalt.Data4[2], kDigestSalt.Data4[3],
                kDigestSalt.Data4[4], kDigestSalt.Data4[5], kDigestSalt.Data4[6], kDigestSalt.Data4[7]);
  return text;
}

}  // namespace

HRESULT Crc32String(const char* text, DWORD* crc) {
  if (!crc) return E_POINTER;
  *crc = qv::crypto::Crc32(text ? std::string_view(text) : std::string_view());
  return S_OK;
}

HRESULT Crc32WideLowBytes(const OLECHAR* text, DWORD* crc) {
  if (!crc) return E_POINTER;
  std::vector<std::uint8_t> low;
  // Only the low byte of each unit counts: U+0141 gives the same byte as "A" (0x41). For pure
  // ASCII the result equals that of Crc32String.
  for (const OLECHAR* p = text; p && *p; ++p) low.push_back(static_cast<std::uint8_t>(*p & 0xFF));
  *crc = qv::crypto::Crc32(std::span<const std::uint8_t>(low));
  return S_OK;
}

void Md5::Init() {
  digest_.Final();  // drops whatever was fed before
  result_ = {};
  finalised_ = false;
}

void Md5::Update(const void* bytes, std::size_t count) {
  if (finalised_ || count == 0) return;
  digest_.Update(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), count));
}

void Md5::Final() {
  if (finalised_) return;
  const std::vector<std::uint8_t> digest = digest_.Final();
  std::memcpy(result_.data(), digest.data(), result_.size());
  finalised_ = true;
}

std::string Md5::HexDigest() const {
  if (!finalised_) return {};
  return qv::crypto::HexEncode(result_, qv::crypto::HexCase::kLower);
}

HRESULT SaltedMd5Hex(const char* text, std::string* hex) {
  if (!hex) return E_POINTER;
  const std::string salt = SaltText();
  Md5 md5;
  md5.Update(salt.data(), salt.size());
  // The salt goes in first, and the order is part of the result. A null text gives the same digest
  // as an empty one.
  if (text) md5.Update(text, std::strlen(text));
  md5.Final();
  *hex = md5.HexDigest();
  return S_OK;
}
