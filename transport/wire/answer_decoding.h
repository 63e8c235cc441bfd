#pragma once
// The answer's UTF-8 bytes as the UTF-16 text the caller gets, in one pass
// that also tells whether the bytes were well-formed UTF-8. The result is
// the same as qv::text::Utf8ToUtf16 gives (a broken sequence becomes U+FFFD
// and consumes its longest valid prefix, at least one byte), but a large
// answer is decoded into a buffer sized once, and runs of ASCII, most of
// any answer, are copied eight bytes at a time instead of character by
// character.
#include <memory>
#include <string>
#include <string_view>

#include "platform/memory/buffer_pages.h"

namespace qv::transport {

struct DecodedAnswer {
  std::u16string text;
  // No broken sequence, overlong form, surrogate or value above U+10FFFF.
  bool wellFormed = true;
  // The text holds a 0 character (from a 0 byte; nothing else decodes to
  // one): a reader that stops at one must look for it.
  bool holdsZero = false;
};

DecodedAnswer DecodeAnswer(std::string_view utf8);

// The same decoding of bytes that arrive in pieces: a sequence the end of a
// piece cuts short waits for the next piece, so that the text is what
// DecodeAnswer gives for all the bytes at once, wherever they were cut.
class AnswerDecoder {
 public:
  // Room for the text of `expectedBytes` bytes is reserved at once.
  explicit AnswerDecoder(std::size_t expectedBytes = 0);
  void Append(std::string_view bytes);
  // On another thread while Append runs: makes the fresh pages the next
  // pieces' text will go into present, a short way ahead of it (see
  // LargeBufferPages), so that decoding does not wait for them.
  void MakePagesPresentAhead();
  // The text was reserved large enough for that to help.
  bool LargeText() const { return pages_ != nullptr; }
  // After the last piece: a sequence the end cut short is broken.
  DecodedAnswer Finish();

 private:
  DecodedAnswer result_;
  // Only for a text reserved large.
  std::unique_ptr<qv::sys::LargeBufferPages> pages_;
  unsigned char carry_[4] = {};
  std::size_t carried_ = 0;
};

}  // namespace qv::transport
