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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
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

// Makes the pages holding data[0, bytes) present at once, as writing to
// them would, but without a fault per page: a fresh page that a write
// faults in costs far more on this kind of machine than the same page made
// present by the kernel in one go (8 MB of fresh small pages: 38-52 ms to
// fill by writing, 22-26 ms made present first; 100 MB of fresh huge pages:
// 15-55 ms to fill by writing, against 6-10 ms to make present and then
// 5-13 ms to write). What the pages hold is
// kept. False when the kernel cannot (before Linux 5.14, or memory short):
// the writes then fault the pages in as before.
inline bool MakePresent(const void* data, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  if (data == nullptr || bytes == 0) return true;
  // Every page holding a byte of the block belongs to it.
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(kPage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes + kPage - 1) & ~(kPage - 1);
  return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
  (void)data;
  (void)bytes;
  return false;
#endif
}

// A block of its own mapping for a buffer made afresh for each large
// answer, present from the start: in huge pages where the kernel gives
// them, so that it costs about a millisecond for 8 MB, where a block from
// the heap that the heap has given back cost the receiving thread 40-90 ms
// (2,000 fresh small pages). Throws std::bad_alloc when it cannot be mapped.
class PresentBlock {
 public:
  explicit PresentBlock(std::size_t bytes) : bytes_(bytes) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // Room to start on a huge page, for blocks that can use one.
    mappingBytes_ = bytes >= kHugePage ? bytes + kHugePage : std::max<std::size_t>(bytes, 1);
    mapping_ = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(mapping_);
    if (bytes >= kHugePage) {
      const auto at = (reinterpret_cast<std::uintptr_t>(mapping_) + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
      data_ = reinterpret_cast<char*>(at);
      (void)madvise(data_, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    }
    MakePresent(data_, bytes);
  }
  ~PresentBlock() { munmap(mapping_, mappingBytes_); }
  PresentBlock(const PresentBlock&) = delete;
  PresentBlock& operator=(const PresentBlock&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return bytes_; }

 private:
  std::size_t bytes_;
  void* mapping_;
  std::size_t mappingBytes_;
  char* data_;
};

}  // namespace qv::sys
