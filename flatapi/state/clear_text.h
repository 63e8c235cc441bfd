#pragma once
// A secret's clear text for the one call that needs it, overwritten before
// its memory is given back, so that no freed block keeps the password.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::flatapi {

// Overwrites `size` bytes with zeros in a way the compiler cannot drop.
void WipeMemory(void* data, std::size_t size) noexcept;

// Overwrites the text's characters; its length stays (the caller frees it).
inline void WipeText(std::string& text) noexcept { WipeMemory(text.data(), text.size()); }
inline void WipeText(std::u16string& text) noexcept { WipeMemory(text.data(), text.size() * sizeof(char16_t)); }

// Neither copied nor moved (a moved short text would leave its characters
// behind): made in place, as a function's returned value is.
class ClearText {
 public:
  ClearText() = default;
  // Takes the bytes and overwrites them where they were.
  explicit ClearText(std::vector<std::uint8_t>&& bytes);
  ~ClearText() { WipeText(text_); }
  ClearText(const ClearText&) = delete;
  ClearText& operator=(const ClearText&) = delete;

  std::string_view View() const { return text_; }
  operator std::string_view() const { return text_; }

 private:
  std::string text_;
};

}  // namespace qv::flatapi
