#include "client/framework/automation_wrappers/multi_dual_names.h"

#include <cstring>
#include <utility>

#include "platform/com/dispatch_invoke.h"
#include "platform/text/case.h"

namespace {

// The case of ASCII letters is folded inline, other units through the
// full case mapping, so the comparison agrees with the faces' own lookups.
inline char16_t Fold(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return qv::text::ToUpper(c);
}

// Names are compared four units to a 64-bit word. A word whose units are
// all ASCII is folded in a few operations; one that is not goes unit by
// unit through Fold.
constexpr std::uint64_t Lanes(std::uint64_t unit) { return unit * 0x0001000100010001ull; }
constexpr std::uint64_t kNotAscii = Lanes(0xFF80);

inline std::uint64_t Load4(const char16_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The upper case of a word of ASCII units: a lane gets its 0x80 bit from
// the first sum when it is 'a' or above and from the second when it is
// above 'z'; a lane below 0x80 never carries into the next.
inline std::uint64_t UpperAscii(std::uint64_t word) {
  const std::uint64_t lower = (word + Lanes(0x80 - u'a')) & ~(word + Lanes(0x80 - u'z' - 1)) & Lanes(0x80);
  return word - (lower >> 2);
}

inline char16_t Lane(std::uint64_t word, unsigned lane) { return static_cast<char16_t>(word >> (16 * lane)); }

// The paths for units outside ASCII are kept out of line, so that the
// lookup of an ASCII name stays a short run of code.
[[gnu::noinline]] bool SameFoldedUnits(std::uint64_t a, std::uint64_t b) {
  for (unsigned lane = 0; lane < 4; ++lane) {
    if (Fold(Lane(a, lane)) != Fold(Lane(b, lane))) return false;
  }
  return true;
}

inline bool SameNoCase(std::uint64_t a, std::uint64_t b) {
  if (a == b) return true;
  if (((a | b) & kNotAscii) == 0) return UpperAscii(a) == UpperAscii(b);
  return SameFoldedUnits(a, b);
}

[[gnu::noinline]] std::uint64_t FoldedUnits(std::uint64_t word) {
  std::uint64_t folded = 0;
  for (unsigned lane = 0; lane < 4; ++lane) {
    const char16_t c = Lane(word, lane);
    folded |= static_cast<std::uint64_t>(c < 0x80 ? c : Fold(c)) << (16 * lane);
  }
  return folded;
}

// A word's hash key, the same for both cases of every letter: each unit
// folded (only those outside ASCII need it) with the bit that tells ASCII
// letters' cases apart set. It also merges a few punctuation marks, which
// only costs a comparison.
inline std::uint64_t HashKey(std::uint64_t word) {
  if (word & kNotAscii) word = FoldedUnits(word);
  return word | Lanes(0x20);
}

constexpr unsigned kHashed = 8;

// What a lookup works out from the caller's text in one pass: its length,
// its first 8 units four to a word (the rest zero), and a hash of those
// and the length. The hash takes no more units: a chain of one
// multiplication per unit would cost more than the rest of a call; names
// that share them meet in a slot and are told apart by the comparison.
struct Key {
  std::uint64_t hash;
  std::uint64_t raw[2];
  std::size_t length;
};

// The first eight units go into two words kept in registers (a loop
// indexing the words would keep them in memory).
inline Key KeyOf(const char16_t* name) {
  Key key{0, {0, 0}, 0};
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::size_t n = 0;
  for (; n < 4 && name[n]; ++n) first |= static_cast<std::uint64_t>(name[n]) << (16 * n);
  if (n == 4) {
    for (; n < kHashed && name[n]; ++n) second |= static_cast<std::uint64_t>(name[n]) << (16 * (n - 4));
    if (n == kHashed) {
      while (name[n]) ++n;
    }
  }
  key.raw[0] = first;
  key.raw[1] = second;
  key.length = n;
  const std::uint64_t h =
      (HashKey(key.raw[0]) * 0x9E3779B97F4A7C15ull) ^ (HashKey(key.raw[1]) * 0xC2B2AE3D27D4EB4Full) ^ n;
  key.hash = h ^ (h >> 29);
  return key;
}

// Whether the caller's text is the declared name, without regard to case.
// The lengths are equal, so every word read lies within both texts; the
// last one may overlap the one before it.
inline bool IsName(const char16_t* declared, std::size_t length, const std::uint64_t (&raw)[2], const char16_t* text,
                   const Key& key) {
  if (length != key.length) return false;
  if (!SameNoCase(raw[0], key.raw[0]) || !SameNoCase(raw[1], key.raw[1])) return false;
  if (length <= kHashed) return true;
  std::size_t i = kHashed;
  for (; i + 4 <= length; i += 4) {
    if (!SameNoCase(Load4(declared + i), Load4(text + i))) return false;
  }
  return i == length || SameNoCase(Load4(declared + length - 4), Load4(text + length - 4));
}

std::size_t SlotOf(std::uint64_t h, std::size_t mask) { return static_cast<std::size_t>(h ^ (h >> 32)) & mask; }

}  // namespace

XMultiDualNames::XMultiDualNames(std::vector<const qv::com::InterfaceDesc*> faces) : faces_(std::move(faces)) {
  std::size_t total = 0;
  std::vector<std::pair<const qv::com::IndexedMember*, UINT>> members;
  for (const qv::com::InterfaceDesc* desc : faces_) {
    UINT count = 0;
    const qv::com::IndexedMember* list = qv::com::IndexedMembers(*desc, &count);
    members.emplace_back(list, count);
    total += count;
  }
  std::size_t size = 8;
  while (size < 2 * total) size *= 2;
  slots_.resize(size);
  for (UINT face = 0; face < members.size(); ++face) {
    const auto [list, count] = members[face];
    for (UINT i = 0; i < count; ++i) Add(list[i].member->name, Found{face, list[i].member->id});
  }
}

void XMultiDualNames::Add(const char16_t* name, Found found) {
  if (!name || !*name) return;
  const Key key = KeyOf(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = SlotOf(key.hash, mask);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.name) {
      slot = Slot{key.hash, {key.raw[0], key.raw[1]}, name, key.length, found};
      return;
    }
    // An earlier face (or an earlier member of the same face) keeps it.
    if (slot.hash == key.hash && IsName(slot.name, slot.length, slot.raw, name, key)) return;
  }
}

const XMultiDualNames::Found* XMultiDualNames::Find(const OLECHAR* name) const {
  const Key key = KeyOf(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = SlotOf(key.hash, mask);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.name) return nullptr;
    if (slot.hash == key.hash && IsName(slot.name, slot.length, slot.raw, name, key)) return &slot.found;
  }
}
