/*
 * Computes the SHA-1 fingerprint of a text and offers it through COM. GenerateHash deals with the
 * pointers and turns exceptions into error results, so TextFingerprint is free to throw.
 */
#include "client/entities/defects/hash/varnholm_hash.h"

#include <cstdint>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "platform/automation/bstr.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/hex.h"
#include "platform/errors/com_error.h"

namespace qv::defects {

std::u16string TextFingerprint(std::u16string_view text) {
  // A BSTR can hold embedded NULs; "ab", NUL, "cd" gives the same fingerprint as "ab".
  const std::size_t nul = text.find(u'\0');
  if (nul != std::u16string_view::npos) text = text.substr(0, nul);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    // Low byte first whatever the host's byte order: u'A' becomes 41 00.
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  const auto digest = qv::crypto::Sha1(std::span<const std::uint8_t>(bytes));
  return qv::crypto::HexEncodeWide(digest, qv::crypto::HexCase::kLower);
}

}  // namespace qv::defects

HRESULT CVarnholmHash::GenerateHash(BSTR Value, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Only a null pointer ends here; an empty, non-null BSTR gets the digest of zero bytes.
  if (!Value) return S_FALSE;
  try {
    *pVal = qv::AllocBstr(qv::defects::TextFingerprint(qv::BstrView(Value)));
    return *pVal ? S_OK : E_OUTOFMEMORY;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_VarnholmHash, IID_IVarnholmHash);
  } catch (...) {
    return Global::MakeQvError(5000, CLSID_VarnholmHash, IID_IVarnholmHash);
  }
}
