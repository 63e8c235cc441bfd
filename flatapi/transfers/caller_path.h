#pragma once
// The caller's path buffer of the load exports: one buffer that brings a
// local folder in and takes the folder of the copy back, with its size
// passed through a pointer.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::flatapi {

// The folder the caller put in the buffer: the text up to its NUL, read no
// further than the size the caller gives (nothing when that is 0 or less).
std::string CallerPath(const char* buffer, const std::int32_t* size);

// At most *size - 1 bytes of the answer and a NUL (a UTF-8 character is
// never split); *size becomes the answer's full length + 1, also when the
// answer was cut, so the caller learns what it needs.
void CopyPathOut(std::string_view answer, std::int32_t* size, char* buffer);

}  // namespace qv::flatapi
