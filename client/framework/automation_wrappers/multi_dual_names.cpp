#include "client/framework/automation_wrappers/multi_dual_names.h"

#include <utility>

#include "platform/com/dispatch_invoke.h"
#include "platform/text/case.h"

namespace {

// ASCII letters are folded inline; other units go through the full case
// mapping, so the comparison agrees with the faces' own lookups.
inline char16_t Fold(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return qv::text::ToUpper(c);
}

constexpr std::uint64_t kHashStart = 1469598103934665603ull;
inline std::uint64_t HashStep(std::uint64_t h, char16_t c) { return (h ^ Fold(c)) * 1099511628211ull; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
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

void XMultiDualNames::Add(std::u16string_view name, Found found) {
  if (name.empty()) return;
  std::uint64_t h = kHashStart;
  for (char16_t c : name) h = HashStep(h, c);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = SlotOf(h, mask);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.name.empty()) {
      slot = Slot{h, name, found};
      return;
    }
    // An earlier face (or an earlier member of the same face) keeps it.
    if (slot.hash == h && SameName(slot.name, name)) return;
  }
}

const XMultiDualNames::Found* XMultiDualNames::Find(const OLECHAR* name) const {
  std::uint64_t h = kHashStart;
  std::size_t length = 0;
  for (; name[length]; ++length) h = HashStep(h, name[length]);
  const std::u16string_view wanted(name, length);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = SlotOf(h, mask);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.name.empty()) return nullptr;
    if (slot.hash == h && SameName(slot.name, wanted)) return &slot.found;
  }
}
