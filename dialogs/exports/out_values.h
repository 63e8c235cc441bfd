#pragma once
// How the dialog calls read their arguments and write their answers into
// the host's variables and buffers.
#include <cstdint>
#include <string>

namespace qv::dialogs {

// A null text counts as empty.
inline std::string InText(const char* text) { return text ? std::string(text) : std::string(); }

// An in/out text read from a buffer of `size` bytes: never past its end,
// so a buffer the host filled to its last byte is not read beyond.
std::string InSizedText(const char* buffer, int32_t size);

// An in/out text without a size: its buffer must hold the answer
// (kUnsizedOutTextBytes and a NUL), so no more than that is read.
std::string InUnsizedText(const char* buffer);

// An out text whose buffer size the host does not give: at most this many
// bytes and a NUL, never splitting a character.
inline constexpr std::size_t kUnsizedOutTextBytes = 255;
void CopyUnsizedText(const std::string& text, char* buffer);

// An out text cut to size - 1 bytes and a NUL, never splitting a
// character; nothing for a null buffer or a size below 1.
void CopySizedText(const std::string& text, char* buffer, int32_t size);

// As CopySizedText with the size read from `size`, which then receives the
// text's full length + 1.
void CopySizedTextAndLength(const std::string& text, char* buffer, int32_t* size);

inline void SetInt(int32_t* target, int32_t value) {
  if (target) *target = value;
}

// The call's answer from the dialog's modal result: OK 0, Cancel 1,
// "File System..." 2, anything else -1.
int32_t DialogCallResult(int modal_result);

}  // namespace qv::dialogs
