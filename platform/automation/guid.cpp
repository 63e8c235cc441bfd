#include "platform/automation/guid.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

#include <cstdint>
#include <cstring>

#include "platform/automation/taskmem.h"

namespace {

constexpr std::size_t kGuidTextLength = 38;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case. Written digit by
// digit: every request formats its GUID, and the formatted print cost more
// than the rest of making it.
char* PutHex(char* at, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return at + digits;
}

void FormatGuid(const GUID& g, char (&out)[kGuidTextLength + 1]) {
  char* at = out;
  *at++ = '{';
  at = PutHex(at, g.Data1, 8);
  *at++ = '-';
  at = PutHex(at, g.Data2, 4);
  *at++ = '-';
  at = PutHex(at, g.Data3, 4);
  *at++ = '-';
  at = PutHex(at, g.Data4[0], 2);
  at = PutHex(at, g.Data4[1], 2);
  *at++ = '-';
  for (int i = 2; i < 8; ++i) at = PutHex(at, g.Data4[i], 2);
  *at++ = '}';
  *at = '\0';
}

// A null text is GUID_NULL; `malformed` is what the caller reports for text
// of another form.
HRESULT ParseInto(LPCOLESTR text, GUID* out, HRESULT malformed) {
  if (!out) return E_INVALIDARG;
  if (!text) {
    *out = GUID_NULL;
    return S_OK;
  }
  const auto g = qv::TryParseGuid(std::u16string_view(text));
  if (!g) return malformed;
  *out = *g;
  return S_OK;
}

// Every request takes a fresh GUID, and one draw of the generator costs
// several microseconds whatever its size: GUIDs are cut from a block of
// random bytes drawn at once per thread. A forked child draws a new block
// before its first GUID, so that it never repeats its parent's.
constexpr std::size_t kRandomBlockSize = 512;

std::atomic<unsigned> g_fork_generation{0};

void CountFork() { g_fork_generation.fetch_add(1, std::memory_order_relaxed); }

// Set once the thread has torn its block down: the thread's other objects
// may still make GUIDs while it ends, and those draw each time. Kept apart
// from the block, which is gone by then.
thread_local bool t_block_retired = false;

struct RandomBlock {
  unsigned char bytes[kRandomBlockSize];
  std::size_t used = kRandomBlockSize;
  unsigned generation = 0;
  ~RandomBlock() {
    OPENSSL_cleanse(bytes, sizeof bytes);
    t_block_retired = true;
  }
};

thread_local RandomBlock t_random;

bool TakeRandomBytes(unsigned char (&out)[16]) {
  static const int fork_watch = pthread_atfork(nullptr, nullptr, &CountFork);
  const unsigned generation = g_fork_generation.load(std::memory_order_relaxed);
  // Without a fork watch a block could outlive a fork, and a retired one is
  // gone: draw each time then.
  if (fork_watch != 0 || t_block_retired) return RAND_bytes(out, sizeof out) == 1;
  RandomBlock& block = t_random;
  if (block.used + sizeof out > sizeof block.bytes || block.generation != generation) {
    if (RAND_bytes(block.bytes, sizeof block.bytes) != 1) return false;
    block.used = 0;
    block.generation = generation;
  }
  std::memcpy(out, block.bytes + block.used, sizeof out);
  // Bytes handed out do not stay behind.
  OPENSSL_cleanse(block.bytes + block.used, sizeof out);
  block.used += sizeof out;
  return true;
}

}  // namespace

namespace qv {

std::string GuidToString(const GUID& g) {
  char text[kGuidTextLength + 1];
  FormatGuid(g, text);
  return std::string(text, kGuidTextLength);
}

std::u16string GuidToU16String(const GUID& g) {
  char text[kGuidTextLength + 1];
  FormatGuid(g, text);
  return std::u16string(text, text + kGuidTextLength);
}

}  // namespace qv

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < static_cast<int>(kGuidTextLength + 1)) return 0;
  char text[kGuidTextLength + 1];
  FormatGuid(rguid, text);
  for (std::size_t i = 0; i <= kGuidTextLength; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  return static_cast<int>(kGuidTextLength + 1);
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidTextLength + 1) * sizeof(OLECHAR)));
  if (!*lplpsz) return E_OUTOFMEMORY;
  StringFromGUID2(rclsid, *lplpsz, kGuidTextLength + 1);
  return S_OK;
}

HRESULT StringFromIID(REFIID riid, LPOLESTR* lplpsz) { return StringFromCLSID(riid, lplpsz); }

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) { return ParseInto(lpsz, pclsid, CO_E_CLASSSTRING); }

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) { return ParseInto(lpsz, lpiid, E_INVALIDARG); }

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_INVALIDARG;
  unsigned char bytes[16];
  if (!TakeRandomBytes(bytes)) return E_FAIL;
  GUID g{};
  g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
            (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  // Version 4 (random) and the standard variant, so the text form shows
  // "4xxx" in the third group and 8, 9, A or B at the start of the fourth.
  g.Data3 = static_cast<std::uint16_t>((((bytes[6] << 8) | bytes[7]) & 0x0FFF) | 0x4000);
  std::memcpy(g.Data4, bytes + 8, 8);
  g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
  *pguid = g;
  return S_OK;
}
