#pragma once
// Per-user protection of stored secrets (passwords, keys): data protected
// here can be unprotected only by the same user with the same key file.
//
// The key is 32 random bytes in the file "protect.key" of the folder named
// by QV_PROTECT_KEY_DIR (default $XDG_CONFIG_HOME/quorvane/keys when that is
// an absolute path, else $HOME/.config/quorvane/keys). The folder is created
// with mode 0700 and the key file with mode 0600 on the first protection; a
// key file that others may read or write, or that another user owns, is
// refused.
//
// Protected form (all numbers big-endian), authenticated with AES-256-GCM:
//   "QVPD"        4 bytes, marks the form
//   version       1 byte, 1
//   key id        8 bytes, the first bytes of SHA-256 over a fixed label and
//                 the key, so a wrong key is told apart from damaged data
//   nonce         12 random bytes, new for every protection
//   ciphertext    as long as the data
//   tag           16 bytes
// The header (magic to nonce) and the optional entropy are authenticated as
// associated data: changing any byte, cutting the text or unprotecting
// with other entropy fails.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/automation/hresult.h"

// Data that fails authentication or does not have the protected form.
constexpr HRESULT NTE_BAD_DATA = static_cast<HRESULT>(0x80090005u);
// Data protected under another key.
constexpr HRESULT NTE_BAD_KEY = static_cast<HRESULT>(0x80090003u);
// The key file cannot be used (permissions, owner, size, folder).
constexpr HRESULT NTE_BAD_KEYSET = static_cast<HRESULT>(0x80090016u);

namespace qv::crypto {

struct ProtectResult {
  HRESULT hr = E_FAIL;  // S_OK on success
  std::vector<std::uint8_t> data;
  std::string message;  // why it failed; empty on success
  bool ok() const { return hr == S_OK; }
};

ProtectResult ProtectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy = {});
// Fails with NTE_BAD_DATA (tampered, cut or not protected data, wrong
// entropy), NTE_BAD_KEY (another key) or NTE_BAD_KEYSET (no usable key
// file; no key is created for unprotecting).
ProtectResult UnprotectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy = {});

// The key folder as configured now.
std::string ProtectionKeyFolder();

}  // namespace qv::crypto
