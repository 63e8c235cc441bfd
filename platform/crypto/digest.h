#pragma once
// Message digests (MD5, SHA-1, SHA-256), one-shot or fed in pieces.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv::crypto {

enum class DigestAlgorithm { kMd5, kSha1, kSha256 };

// Digest size in bytes: 16, 20, 32.
std::size_t DigestSize(DigestAlgorithm algorithm);

class Digest {
 public:
  explicit Digest(DigestAlgorithm algorithm);
  ~Digest();
  Digest(Digest&& other) noexcept;
  Digest& operator=(Digest&& other) noexcept;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  void Update(std::string_view bytes);
  // The digest of everything fed since construction or the last Final; the
  // object then starts over.
  std::vector<std::uint8_t> Final();

  DigestAlgorithm algorithm() const { return algorithm_; }

 private:
  DigestAlgorithm algorithm_;
  void* ctx_;
};

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 16> Md5(std::string_view bytes);
std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 20> Sha1(std::string_view bytes);
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 32> Sha256(std::string_view bytes);

}  // namespace qv::crypto
