#include "platform/memory/large_buffer.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qv::sys::LargeBufferPages;
using qv::sys::PresentBlock;

// Sizes around the page and the huge page, where a block that starts on a
// huge page inside its mapping could end past it.
TEST(LargeBuffer, ABlockHoldsEveryByteAskedFor) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{4097}, kHuge - 1, kHuge, kHuge + 1,
                            4 * kHuge + 17}) {
    SCOPED_TRACE(bytes);
    PresentBlock block(bytes);
    std::memset(block.data(), 0x5A, bytes);
    EXPECT_EQ(block.data()[0], 0x5A);
    EXPECT_EQ(block.data()[bytes - 1], 0x5A);
  }
}

TEST(LargeBuffer, PagesMadePresentKeepWhatTheyHold) {
  std::vector<char> bytes(3 * 4096 + 100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const std::vector<char> before = bytes;
  // From inside a page to inside another, as a block from the heap lies.
  qv::sys::MakePresent(bytes.data() + 10, bytes.size() - 20);
  EXPECT_EQ(bytes, before);
}

bool Resident(const char* page) {
  unsigned char in = 0;
  EXPECT_EQ(mincore(const_cast<char*>(page), 4096, &in), 0);
  return (in & 1) != 0;
}

// A text reserved for more than it will hold (multi-byte characters) must
// not hold the memory of all its room from the start.
TEST(LargeBuffer, PagesComeAStepAheadOfTheWriter) {
  constexpr std::size_t kBytes = std::size_t{40} << 20;
  void* mapping = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  char* buffer = static_cast<char*>(mapping);
  if (!qv::sys::MakePresent(buffer, 1)) {
    munmap(mapping, kBytes);
    GTEST_SKIP() << "the kernel does not make pages present";
  }
  LargeBufferPages pages(buffer, kBytes);
  pages.Before(buffer, 1000);
  EXPECT_TRUE(Resident(buffer));
  EXPECT_FALSE(Resident(buffer + (std::size_t{16} << 20)));
  EXPECT_FALSE(Resident(buffer + kBytes - 4096));
  pages.Before(buffer, std::size_t{20} << 20);
  EXPECT_TRUE(Resident(buffer + (std::size_t{20} << 20) - 4096));
  EXPECT_FALSE(Resident(buffer + kBytes - 4096));
  // A buffer that has moved is no longer this one.
  pages.Before(buffer + 4096, kBytes);
  EXPECT_FALSE(Resident(buffer + kBytes - 4096));
  pages.Before(buffer, kBytes);
  for (std::size_t at = 0; at < kBytes; at += 4096) ASSERT_TRUE(Resident(buffer + at)) << at;
  munmap(mapping, kBytes);
}

}  // namespace
