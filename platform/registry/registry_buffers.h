#pragma once
// The caller-buffer conventions shared by the W and A entry points.
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"
#include "platform/automation/winerror.h"

namespace qv::registry {

// Null data with a size asks for the size; a short buffer gets
// ERROR_MORE_DATA and the needed size; data without a size is refused.
inline LONG CopyData(const std::vector<BYTE>& data, BYTE* dst, DWORD* cb) {
  if (!cb) return dst ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD size = static_cast<DWORD>(data.size());
  if (!dst) {
    *cb = size;
    return ERROR_SUCCESS;
  }
  if (*cb < size) {
    *cb = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(dst, data.data(), size);
  *cb = size;
  return ERROR_SUCCESS;
}

// *cch holds the buffer size with the NUL; on success it becomes the length
// without it. A short buffer leaves both untouched (ERROR_MORE_DATA).
template <class Char>
LONG CopyName(std::basic_string_view<Char> name, Char* dst, DWORD* cch) {
  if (!dst || !cch) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), dst);
  dst[name.size()] = Char(0);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Key classes are not kept: an empty text where one is asked for.
template <class Char>
void EmptyClass(Char* cls, DWORD* cch) {
  if (cls && cch && *cch > 0) cls[0] = Char(0);
  if (cch) *cch = 0;
}

inline void ZeroTime(void* filetime) {
  if (filetime) std::memset(filetime, 0, 8);
}

inline bool IsStringType(DWORD type) { return type == 1 || type == 2 || type == 7; }

}  // namespace qv::registry
