#pragma once
// BSTR: a UTF-16 text with a 32-bit byte count stored just before its first
// character and a NUL after its last one. The text may hold NULs of its
// own; its length is the stored count, not the position of the first NUL.
// A null BSTR reads as the empty text everywhere.
#include <string_view>

#include "platform/automation/types.h"

// Copy of a NUL-terminated text; null for a null source.
BSTR SysAllocString(const OLECHAR* psz);
// cch characters copied from pch (NULs included); a null pch gives cch
// zeroed characters. Null when memory runs out.
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
// len bytes copied from psz (or zeroed for a null psz); the length in
// characters is len / 2 rounded down, with a NUL character after the bytes.
BSTR SysAllocStringByteLen(const char* psz, UINT len);
// Replace *pbstr with a copy of the text; FALSE (and *pbstr unchanged) when
// memory runs out. psz may point into *pbstr itself.
INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
// Null is ignored.
void SysFreeString(BSTR bstr);
// Characters (length in bytes / 2) and bytes; 0 for null.
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

namespace qv {

// The whole text, embedded NULs included; empty for null.
inline std::u16string_view BstrView(BSTR bstr) {
  return bstr ? std::u16string_view(bstr, SysStringLen(bstr)) : std::u16string_view();
}

// A new BSTR holding the text (an empty, non-null BSTR for an empty text);
// null only when memory runs out.
BSTR AllocBstr(std::u16string_view text);

}  // namespace qv
