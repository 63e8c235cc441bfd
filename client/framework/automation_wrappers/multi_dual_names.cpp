#include "client/framework/automation_wrappers/multi_dual_names.h"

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

constexpr unsigned kHashed = 8;

// A unit's hash key, the same for both cases of a letter: the bit that
// tells ASCII letters' cases apart is set. It also merges a few
// punctuation marks, which only costs a comparison.
inline std::uint64_t HashKey(char16_t c) { return (c < 0x80 ? c : Fold(c)) | 0x20u; }

// What a lookup works out from the first 8 characters of a name in one
// pass: its hash and the characters themselves, four to a word (the rest
// zero), so that a name written as declared is recognised by two word
// comparisons. The hash takes only these: a chain of one multiplication per
// character would cost more than the rest of a call; names that share them
// meet in a slot and are told apart by the comparison.
struct Key {
  std::uint64_t hash;
  std::uint64_t raw[2];
  unsigned scanned;  // how many of the 8 the text has (8 also when longer)
};

inline Key KeyOf(const char16_t* name) {
  Key key{0, {0, 0}, 0};
  std::uint64_t folded[2] = {0, 0};
  unsigned i = 0;
  for (; i < kHashed && name[i]; ++i) {
    const unsigned shift = 16 * (i % 4);
    key.raw[i / 4] |= static_cast<std::uint64_t>(name[i]) << shift;
    folded[i / 4] |= HashKey(name[i]) << shift;
  }
  key.scanned = i;
  const std::uint64_t h = (folded[0] * 0x9E3779B97F4A7C15ull) ^ (folded[1] * 0xC2B2AE3D27D4EB4Full) ^ i;
  key.hash = h ^ (h >> 29);
  return key;
}

// Whether the caller's text is the declared name, without regard to case.
// Only the first `key.scanned` characters of the text are known to be
// there; beyond them it is read up to its end.
inline bool IsName(const char16_t* declared, std::size_t length, const std::uint64_t (&raw)[2],
                   const char16_t* text, const Key& key) {
  if (key.scanned < kHashed ? length != key.scanned : length < kHashed) return false;
  std::size_t i = 0;
  if (raw[0] == key.raw[0] && raw[1] == key.raw[1]) i = key.scanned;
  for (; i < length; ++i) {
    const char16_t c = text[i];
    if (c != declared[i] && (c == 0 || Fold(c) != Fold(declared[i]))) return false;
  }
  return text[length] == 0;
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
      slot = Slot{key.hash, {key.raw[0], key.raw[1]}, name, std::char_traits<char16_t>::length(name), found};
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
