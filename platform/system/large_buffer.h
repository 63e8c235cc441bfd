#pragma once
// Buffers that take a whole large answer at once and are let go after one
// call. With the kernel's small pages every fresh 4 KiB page of such a
// buffer costs a fault, and on a virtual machine a fault costs tens of
// microseconds, far more than writing the page: filling 100 MB took about
// 0.7 s here, against 30 ms in huge pages. The advice asks for huge pages
// where the buffer spans whole ones; it is only a hint, and a kernel that
// does not offer them ignores it.
//
// Only for buffers the allocator maps on their own (at or above the largest
// threshold at which the C library maps a block instead of carving it from
// the heap), so that the advice goes with the buffer and never stays on the
// heap for small allocations.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::sys {

inline constexpr std::size_t kLargeBufferBytes = std::size_t{32} << 20;

inline void AdviseLargeBuffer(void* data, std::size_t bytes) {
  if (data == nullptr || bytes < kLargeBufferBytes) return;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t start = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (begin + bytes) & ~(kHugePage - 1);
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Room for `count` characters in an empty text, advised as above when large.
template <typename Ch>
void ReserveLarge(std::basic_string<Ch>& text, std::size_t count) {
  text.reserve(count);
  AdviseLargeBuffer(text.data(), text.capacity() * sizeof(Ch));
}

}  // namespace qv::sys
