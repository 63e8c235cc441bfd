#pragma once
// The buffer rule of the calls that hand out a text of unknown length.
#include <cstring>
#include <string>

#include "platform/automation/types.h"

namespace qv::sys {

// Copies the text and a NUL when both fit in `size` characters and returns
// the length without the NUL; otherwise copies nothing and returns the size
// needed, NUL included.
template <class CharT>
DWORD CopyTextIfItFits(const std::basic_string<CharT>& text, CharT* buffer, DWORD size) {
  if (buffer != nullptr && text.size() < size) {
    std::memcpy(buffer, text.data(), text.size() * sizeof(CharT));
    buffer[text.size()] = CharT{};
    return static_cast<DWORD>(text.size());
  }
  return static_cast<DWORD>(text.size() + 1);
}

}  // namespace qv::sys
