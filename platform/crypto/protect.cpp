/*
 * Encrypts data with AES-256-GCM under a key kept in a file, and decrypts it again. ProtectData
 * loads the key, creating the file if there is none, and builds header, ciphertext and tag in one
 * buffer. UnprotectData checks the form, version and key id before decrypting, and returns the
 * plaintext only once the tag has matched. Both get the key from LoadKey, which reads the file
 * anew at each call. An unusable key file, a failed cipher step or altered data comes back as an
 * HRESULT with a message.
 */
#include "platform/crypto/protect.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/crypto/digest.h"
#include "platform/crypto/random.h"
#include "platform/files/files.h"
#include "platform/files/settings_folder.h"

namespace qv::crypto {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'Q', 'V', 'P', 'D'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// 4 + 1 + 8 + 12 = 25 bytes. With the 16-byte tag, empty data gives the shortest protected form,
// 41 bytes.
constexpr std::size_t kHeaderSize = kMagic.size() + 1 + kKeyIdSize + kNonceSize;
constexpr std::size_t kKeySize = 32;

constexpr std::array<std::uint8_t, 4> kKeyFileMagic = {'Q', 'V', 'K', '1'};
constexpr std::size_t kKeyFileSize = kKeyFileMagic.size() + kKeySize;
constexpr const char* kKeyFileName = "protect.key";

// Key material is wiped when it goes out of scope.
struct Key {
  std::array<std::uint8_t, kKeySize> bytes{};
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct KeyResult {
  HRESULT hr = E_FAIL;
  std::string message;
};

ProtectResult Failure(HRESULT hr, std::string message) {
  ProtectResult r;
  r.hr = hr;
  r.message = std::move(message);
  return r;
}

// Hashes the label before the key, so that the id, stored in clear, is not part of the key's plain
// SHA-256, and keeps the first 8 of the 32 bytes.
std::array<std::uint8_t, kKeyIdSize> KeyId(const Key& key) {
  Digest digest(DigestAlgorithm::kSha256);
  digest.Update(std::string_view("quorvane data protection key id"));
  digest.Update(key.bytes);
  std::vector<std::uint8_t> full = digest.Final();
  std::array<std::uint8_t, kKeyIdSize> id{};
  std::memcpy(id.data(), full.data(), id.size());
  return id;
}

// read() may return fewer bytes than asked for or be interrupted by a signal, hence the loop. End
// of file before `size` bytes counts as failure.
bool ReadExactly(int fd, std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, out, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Loops for the same reasons as ReadExactly: a short write goes on with the remainder.
bool WriteExactly(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the key file; ENOENT is reported through `missing`.
KeyResult ReadKey(const std::string& path, Key& key, bool& missing) {
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only an absent file sets `missing`, because that is the one case in which LoadKey may create
    // a key.
    if (errno == ENOENT) {
      missing = true;
      return {NTE_BAD_KEYSET, "no protection key file at " + path};
    }
    return {NTE_BAD_KEYSET, "cannot open the protection key file " + path + ": " + std::strerror(errno)};
  }
  struct stat st {};
  KeyResult result{S_OK, {}};
  std::array<std::uint8_t, kKeyFileSize> content{};
  // The checks ask the open descriptor, not the path, so they concern the very file that is read,
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = {NTE_BAD_KEYSET, "the protection key file " + path + " is not a regular file"};
  } else if (st.st_uid != ::geteuid()) {
    result = {NTE_BAD_KEYSET, "the protection key file " + path + " belongs to another user"};
  } else if ((st.st_mode & 077) != 0) {
    // Others could read the key and unprotect every stored secret.
    result = {NTE_BAD_KEYSET, "the protection key file " + path + " is accessible to other users (mode must be 0600)"};
  } else if (st.st_size != static_cast<off_t>(kKeyFileSize) || !ReadExactly(fd, content.data(), content.size()) ||
             std::memcmp(content.data(), kKeyFileMagic.data(), kKeyFileMagic.size()) != 0) {
    result = {NTE_BAD_KEYSET, "the protection key file " + path + " is damaged"};
  } else {
    std::memcpy(key.bytes.data(), content.data() + kKeyFileMagic.size(), kKeySize);
  }
  // Runs for refused files too, since the buffer may have been filled before the magic turned out
  // wrong.
  OPENSSL_cleanse(content.data(), content.size());
  ::close(fd);
  return result;
}

// Writes a new key beside the final name and links it into place, so that
// no process ever reads a half-written key and, when two processes race,
// both end up with the key of the one that linked first.
KeyResult CreateKey(const std::string& folder, const std::string& path) {
  if (!qv::sys::CreateDirectories(folder, 0700)) {
    return {NTE_BAD_KEYSET, "cannot create the protection key folder " + folder};
  }
  // In the same folder as the final name, because a hard link cannot cross file systems.
  std::string temp = folder + "/.protect.key.XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return {NTE_BAD_KEYSET, "cannot create a key file in " + folder + ": " + std::strerror(errno)};
  std::array<std::uint8_t, kKeyFileSize> content{};
  std::memcpy(content.data(), kKeyFileMagic.data(), kKeyFileMagic.size());
  // The steps stop at the first failure. fsync comes before the link below, so that the final name
  // is given only to a key already flushed.
  bool ok = FillRandom(std::span<std::uint8_t>(content.data() + kKeyFileMagic.size(), kKeySize)) &&
            ::fchmod(fd, 0600) == 0 && WriteExactly(fd, content.data(), content.size()) && ::fsync(fd) == 0;
  OPENSSL_cleanse(content.data(), content.size());
  // close() stands on the left so that it runs even after a failed step; its own error counts too.
  ok = (::close(fd) == 0) && ok;
  KeyResult result{S_OK, {}};
  // link() does not replace an existing name. EEXIST means another process put its key there
  // first, which counts as success; this key then goes with the temporary name.
  if (!ok) {
    result = {NTE_BAD_KEYSET, "cannot write a new protection key in " + folder};
  } else if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    result = {NTE_BAD_KEYSET, "cannot put the protection key in place at " + path + ": " + std::strerror(errno)};
  }
  ::unlink(temp.c_str());
  return result;
}

// Tries the file first and creates one only if it is absent and `create` is set. A damaged or
// refused file is reported and left alone: replacing it would strand the data protected with it.
KeyResult LoadKey(bool create, Key& key) {
  const std::string folder = ProtectionKeyFolder();
  if (folder.empty()) return {NTE_BAD_KEYSET, "no folder for the protection key (set QV_PROTECT_KEY_DIR or HOME)"};
  const std::string path = folder + "/" + kKeyFileName;
  bool missing = false;
  KeyResult result = ReadKey(path, key, missing);
  if (!missing || !create) return result;
  result = CreateKey(folder, path);
  if (FAILED(result.hr)) return result;
  // Reads the file back instead of passing on the generated bytes, because the key in place may be
  // another process's.
  return ReadKey(path, key, missing);
}

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Feeds data in pieces that fit the library's int lengths.
bool Feed(EVP_CIPHER_CTX* ctx, bool encrypt, const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
  while (size > 0) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, INT_MAX / 2));
    int written = 0;
    int rc = encrypt ? EVP_EncryptUpdate(ctx, out, &written, in, chunk)
                     : EVP_DecryptUpdate(ctx, out, &written, in, chunk);
    if (rc != 1) return false;
    in += chunk;
    out += written;
    size -= static_cast<std::size_t>(chunk);
  }
  return true;
}

// A null output makes OpenSSL take the input as associated data, authenticated but not encrypted.
bool AddAad(EVP_CIPHER_CTX* ctx, bool encrypt, std::span<const std::uint8_t> aad) {
  return aad.empty() || Feed(ctx, encrypt, aad.data(), aad.size(), nullptr);
}

}  // namespace

std::string ProtectionKeyFolder() {
  // Never a guessed home: a key made in a place the user does not know of
  // would strand the data protected with it.
  return qv::sys::SettingsFolder("QV_PROTECT_KEY_DIR", "keys", qv::sys::HomeLookup::kEnvironmentOnly);
}

ProtectResult ProtectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy) {
  Key key;
  KeyResult loaded = LoadKey(true, key);
  if (FAILED(loaded.hr)) return Failure(loaded.hr, loaded.message);

  // GCM needs no padding: 100 bytes of data give 25 + 100 + 16 = 141.
  std::vector<std::uint8_t> out(kHeaderSize + data.size() + kTagSize);
  std::uint8_t* p = out.data();
  std::memcpy(p, kMagic.data(), kMagic.size());
  p[kMagic.size()] = kVersion;
  const auto id = KeyId(key);
  std::memcpy(p + kMagic.size() + 1, id.data(), id.size());
  std::uint8_t* nonce = p + kMagic.size() + 1 + kKeyIdSize;
  // A nonce must not repeat under the same key, or GCM loses its protection, so a failed generator
  // ends the call.
  if (!FillRandom(std::span<std::uint8_t>(nonce, kNonceSize))) {
    return Failure(E_FAIL, "the random generator failed");
  }

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int finalLength = 0;
  std::uint8_t* cipher = out.data() + kHeaderSize;
  // The nonce length must be set after the cipher but before the nonce, hence two init calls.
  // Associated data precedes the plaintext, header first, then entropy; UnprotectData must feed
  // them in the same order. The tag exists only after the final call.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) != 1 ||
      !AddAad(ctx.get(), true, std::span<const std::uint8_t>(out.data(), kHeaderSize)) ||
      !AddAad(ctx.get(), true, entropy) || !Feed(ctx.get(), true, data.data(), data.size(), cipher) ||
      EVP_EncryptFinal_ex(ctx.get(), cipher + data.size(), &finalLength) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), cipher + data.size()) != 1) {
    return Failure(E_FAIL, "encryption failed");
  }
  ProtectResult result;
  result.hr = S_OK;
  result.data = std::move(out);
  return result;
}

ProtectResult UnprotectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy) {
  // Keeps the header reads below in bounds and cipherSize from wrapping: 141 bytes give 141 - 25 -
  // 16 = 100.
  if (data.size() < kHeaderSize + kTagSize) return Failure(NTE_BAD_DATA, "the protected data is too short");
  if (std::memcmp(data.data(), kMagic.data(), kMagic.size()) != 0) {
    return Failure(NTE_BAD_DATA, "the data is not in the protected form");
  }
  if (data[kMagic.size()] != kVersion) {
    return Failure(NTE_BAD_DATA, "the protected data has an unknown version " + std::to_string(data[kMagic.size()]));
  }
  Key key;
  KeyResult loaded = LoadKey(false, key);
  if (FAILED(loaded.hr)) return Failure(loaded.hr, loaded.message);
  const auto id = KeyId(key);
  // Without this test, a wrong key would show only as a tag mismatch, just like changed data.
  if (std::memcmp(data.data() + kMagic.size() + 1, id.data(), id.size()) != 0) {
    return Failure(NTE_BAD_KEY, "the data was protected under another key");
  }

  const std::uint8_t* nonce = data.data() + kMagic.size() + 1 + kKeyIdSize;
  const std::size_t cipherSize = data.size() - kHeaderSize - kTagSize;
  const std::uint8_t* cipher = data.data() + kHeaderSize;
  // The tag is copied because the library's control call takes a mutable
  // buffer.
  std::array<std::uint8_t, kTagSize> tag{};
  std::memcpy(tag.data(), cipher + cipherSize, kTagSize);

  std::vector<std::uint8_t> plain(cipherSize);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int finalLength = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) != 1 ||
      !AddAad(ctx.get(), false, data.subspan(0, kHeaderSize)) || !AddAad(ctx.get(), false, entropy) ||
      !Feed(ctx.get(), false, cipher, cipherSize, plain.data()) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1) {
    return Failure(E_FAIL, "decryption failed");
  }
  // The tag set above is compared here. Until this succeeds, `plain` holds unverified bytes, so on
  // failure they are wiped and not returned.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + cipherSize, &finalLength) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return Failure(NTE_BAD_DATA, "the protected data was changed or the entropy does not match");
  }
  ProtectResult result;
  result.hr = S_OK;
  result.data = std::move(plain);
  return result;
}

}  // namespace qv::crypto
