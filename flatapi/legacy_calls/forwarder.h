#pragma once
// What every legacy call shares: the precondition that picks the server's
// reference, the frame that turns a failed call into the last-error text
// and the call's initial result, and the copies into the caller's
// variables and buffers.
//
// Every copy into a caller's buffer keeps a UTF-8 sequence whole and ends
// with a NUL inside the room the call names: "N characters" means a buffer
// of N + 1 bytes, "a buffer of size N" gets at most N - 1 bytes and the NUL.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "flatapi/legacy/legacy_back_end.h"
#include "flatapi/legacy/wide_text.h"

namespace qv::flatapi::legacy_calls {

inline constexpr std::size_t kTextChars = 1022;
inline constexpr std::size_t kShortTextChars = 254;
inline constexpr int32_t kVcsInitial = 33;

enum class Pre {
  kProbe,           // the probe, with re-creation and re-connection
  kHeld,            // the server's reference as it is held
  kExtension,       // the 5.5 interface, held or obtained now
  kExtensionProbe,  // the probe, then the 5.5 interface
  kNone,            // no server needed
};

// A null text counts as empty.
inline std::string_view In(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Raises the failure's text for a failed call.
void Check(HRESULT hr);

// True when the precondition holds; the back end's last error says why not.
bool Ready(Pre pre);

// Only inside a handler: the exception being handled, its text (or
// "Unknown error") as the back end's last error.
void NoteRaised(LegacyBackEnd& back_end);

// The common shape: the last error emptied, the precondition, then the
// body, whose answer is the result. Whatever the precondition or the body
// raises becomes the last error and the result stays `initial`.
template <typename Body>
int32_t Forward(Pre pre, int32_t initial, Body&& body) {
  LegacyBackEnd& back_end = LegacyBackEnd::Instance();
  // One call at a time: another thread's probe could otherwise release the
  // reference this body calls through.
  const auto hold = back_end.Lock();
  back_end.ClearLastError();
  // The precondition may re-create the server, which can raise too.
  try {
    if (!Ready(pre)) return initial;
    return body(back_end);
  } catch (...) {
    NoteRaised(back_end);
  }
  return initial;
}

// A call that answers only its RetValue: call(back_end, &ret) gives the
// HRESULT.
template <typename Call>
int32_t Plain(Pre pre, Call&& call) {
  return Forward(pre, 1, [&](LegacyBackEnd& back_end) {
    LONG ret = 0;
    Check(call(back_end, &ret));
    return ret;
  });
}

// Into a caller's variable; a null one is skipped.
inline void SetOut(int32_t* out, int32_t value) {
  if (out) *out = value;
}
// At most `chars` bytes of the text and a NUL; a null buffer is skipped.
void CopyOut(char* buffer, std::string_view text, std::size_t chars = kTextChars);
// Into a buffer of `size` bytes: at most size - 1 bytes and a NUL; nothing
// for a size below 1.
void CopySized(char* buffer, std::string_view text, int32_t size);

// A path the server answered, in the form the caller's path mode asks for.
std::string PathFor(int32_t path_mode, std::string_view path);

}  // namespace qv::flatapi::legacy_calls
