#include "platform/automation/bstr.h"

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "platform/memory/large_buffer.h"

namespace {

using Prefix = std::uint32_t;
// Room after the text: a NUL character, plus one byte so that a text of an
// odd number of bytes still ends in a whole NUL character.
constexpr std::size_t kTail = 3;

// The real start of the block is the length prefix; freeing anything else
// is a fault the address sanitizer reports.
char* BlockOf(BSTR bstr) { return reinterpret_cast<char*>(bstr) - sizeof(Prefix); }

BSTR AllocBytes(const void* data, std::size_t bytes) {
  if (bytes > std::numeric_limits<Prefix>::max() - sizeof(Prefix) - kTail) return nullptr;
  // Taken from the program's allocation functions, as everything else is,
  // so that a test that makes them fail reaches a text's copy too.
  char* block = static_cast<char*>(::operator new(sizeof(Prefix) + bytes + kTail, std::nothrow));
  if (!block) return nullptr;
  // A large answer's text is copied in at once.
  qv::sys::AdviseLargeBuffer(block, sizeof(Prefix) + bytes + kTail);
  const Prefix count = static_cast<Prefix>(bytes);
  std::memcpy(block, &count, sizeof count);
  char* text = block + sizeof(Prefix);
  if (data) {
    std::memcpy(text, data, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  std::memset(text + bytes, 0, kTail);
  return reinterpret_cast<BSTR>(text);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(std::char_traits<char16_t>::length(psz)));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  return AllocBytes(pch, std::size_t{cch} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(std::char_traits<char16_t>::length(psz)));
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  // Copy before freeing: psz may point into the old text.
  BSTR fresh = SysAllocStringLen(psz, len);
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstr) {
  if (bstr) ::operator delete(BlockOf(bstr));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  Prefix count;
  std::memcpy(&count, BlockOf(bstr), sizeof count);
  return count;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

namespace qv {

BSTR AllocBstr(std::u16string_view text) {
  return AllocBytes(text.data(), text.size() * sizeof(char16_t));
}

}  // namespace qv
