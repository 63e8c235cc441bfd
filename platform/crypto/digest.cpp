/*
 * Computes digests through OpenSSL's EVP layer, either in one go into a fixed array or in pieces
 * through a Digest that owns an EVP context. Both ways get their algorithm object from Md. A
 * Digest is initialised in its constructor and again at the end of Final, so Update may follow
 * either. Moving hands over the context and leaves null behind, which Update and Final refuse with
 * std::logic_error.
 */
#include "platform/crypto/digest.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace qv::crypto {
namespace {

// The library looks an algorithm up by name at every initialisation unless
// it is given one it fetched before: each is fetched once and kept for the
// process (a failed fetch leaves the lookup to each use, as before).
const EVP_MD* Fetched(const char* name, const EVP_MD* fallback) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md != nullptr ? md : fallback;
}

// Each static is set on the first request for its algorithm, and the language makes that
// initialisation run once even when threads race. The fetched objects are deliberately kept, so
// callers must not free them.
const EVP_MD* Md(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::kMd5: {
      static const EVP_MD* md = Fetched("MD5", EVP_md5());
      return md;
    }
    case DigestAlgorithm::kSha1: {
      static const EVP_MD* md = Fetched("SHA1", EVP_sha1());
      return md;
    }
    case DigestAlgorithm::kSha256: {
      static const EVP_MD* md = Fetched("SHA256", EVP_sha256());
      return md;
    }
  }
  throw std::invalid_argument("unknown digest algorithm");
}

EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

// OpenSSL's digest calls return 1 for success.
void Check(int rc) {
  if (rc != 1) throw std::runtime_error("digest computation failed");
}

// N must be the digest size of `algorithm`: EVP_Digest writes the full digest into `out` without
// knowing its length.
template <std::size_t N>
std::array<std::uint8_t, N> OneShot(DigestAlgorithm algorithm, const void* data, std::size_t size) {
  std::array<std::uint8_t, N> out{};
  unsigned int length = 0;
  Check(EVP_Digest(data, size, out.data(), &length, Md(algorithm), nullptr));
  return out;
}

}  // namespace

std::size_t DigestSize(DigestAlgorithm algorithm) { return static_cast<std::size_t>(EVP_MD_get_size(Md(algorithm))); }

Digest::Digest(DigestAlgorithm algorithm) : algorithm_(algorithm), ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) throw std::bad_alloc();
  // The destructor does not run when a constructor throws, so the context is freed here by hand.
  if (EVP_DigestInit_ex(Ctx(ctx_), Md(algorithm), nullptr) != 1) {
    EVP_MD_CTX_free(Ctx(ctx_));
    throw std::runtime_error("digest initialisation failed");
  }
}

// The context is null after a move, which EVP_MD_CTX_free accepts.
Digest::~Digest() { EVP_MD_CTX_free(Ctx(ctx_)); }

Digest::Digest(Digest&& other) noexcept : algorithm_(other.algorithm_), ctx_(other.ctx_) { other.ctx_ = nullptr; }

Digest& Digest::operator=(Digest&& other) noexcept {
  if (this != &other) {
    // The context held until now has no other owner and must go before its pointer is overwritten.
    EVP_MD_CTX_free(Ctx(ctx_));
    algorithm_ = other.algorithm_;
    ctx_ = other.ctx_;
    other.ctx_ = nullptr;
  }
  return *this;
}

void Digest::Update(std::span<const std::uint8_t> bytes) {
  if (ctx_ == nullptr) throw std::logic_error("digest used after move");
  Check(EVP_DigestUpdate(Ctx(ctx_), bytes.data(), bytes.size()));
}

void Digest::Update(std::string_view bytes) {
  Update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> Digest::Final() {
  if (ctx_ == nullptr) throw std::logic_error("digest used after move");
  std::vector<std::uint8_t> out(DigestSize(algorithm_));
  unsigned int length = 0;
  Check(EVP_DigestFinal_ex(Ctx(ctx_), out.data(), &length));
  out.resize(length);
  // A finished context takes no more data until it is initialised again; this makes the object
  // ready for the next message.
  Check(EVP_DigestInit_ex(Ctx(ctx_), Md(algorithm_), nullptr));
  return out;
}

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes) {
  return OneShot<16>(DigestAlgorithm::kMd5, bytes.data(), bytes.size());
}
std::array<std::uint8_t, 16> Md5(std::string_view bytes) {
  return OneShot<16>(DigestAlgorithm::kMd5, bytes.data(), bytes.size());
}
std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> bytes) {
  return OneShot<20>(DigestAlgorithm::kSha1, bytes.data(), bytes.size());
}
std::array<std::uint8_t, 20> Sha1(std::string_view bytes) {
  return OneShot<20>(DigestAlgorithm::kSha1, bytes.data(), bytes.size());
}
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes) {
  return OneShot<32>(DigestAlgorithm::kSha256, bytes.data(), bytes.size());
}
std::array<std::uint8_t, 32> Sha256(std::string_view bytes) {
  return OneShot<32>(DigestAlgorithm::kSha256, bytes.data(), bytes.size());
}

}  // namespace qv::crypto
