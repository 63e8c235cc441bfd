#include "platform/memory/large_buffer.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory/buffer_pages.h"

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

// A fresh mapping of `bytes`, let go at the end of the scope; null when
// the kernel does not make pages present.
struct FreshPages {
  explicit FreshPages(std::size_t size) : bytes(size) {
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(mapping, MAP_FAILED);
    if (mapping == MAP_FAILED) return;
    data = static_cast<char* >(mapping);
    if (!qv::sys::MakePresent(data, 1)) {
      munmap(data, bytes);
      data = nullptr;
    }
  }
  ~FreshPages() {
    if (data != nullptr) munmap(data, bytes);
  }
  char* data = nullptr;
  std::size_t bytes;
};

// The helpers beside the writer make pages present only a short way ahead
// of what is written (a text reserved for more than it holds keeps no more
// than that), and never touch a buffer the writer is about to leave.
TEST(LargeBuffer, HelpersGoOnlyALeadAheadAndStopWhenTheBufferMoves) {
  constexpr std::size_t kMb = std::size_t{1} << 20;
  constexpr std::size_t kBytes = 64 * kMb;
  FreshPages fresh(kBytes);
  if (fresh.data == nullptr) GTEST_SKIP() << "the kernel does not make pages present";
  char* const buffer = fresh.data;
  LargeBufferPages pages(buffer, kBytes);
  // Nothing announced: only the lead from the start.
  for (int i = 0; i < 8; ++i) pages.Ahead();
  EXPECT_TRUE(Resident(buffer + LargeBufferPages::kLead - 4096));
  EXPECT_FALSE(Resident(buffer + LargeBufferPages::kLead + 8 * kMb));
  pages.Before(buffer, 10 * kMb);
  for (int i = 0; i < 8; ++i) pages.Ahead();
  for (std::size_t at = 0; at < 10 * kMb + LargeBufferPages::kLead; at += 4096)
    ASSERT_TRUE(Resident(buffer + at)) << at;
  // The lead and at most one step of whole huge pages past it.
  EXPECT_FALSE(Resident(buffer + 10 * kMb + LargeBufferPages::kLead + 8 * kMb));
  EXPECT_FALSE(Resident(buffer + kBytes - 4096));
  // Writing past the room moves the buffer: the helpers leave it alone,
  // even what it could have done for the writer just before.
  pages.Before(buffer, 30 * kMb);
  pages.Before(buffer, kBytes + 2);
  for (int i = 0; i < 8; ++i) pages.Ahead();
  EXPECT_FALSE(Resident(buffer + 30 * kMb + LargeBufferPages::kLead - 4096));
  EXPECT_FALSE(Resident(buffer + kBytes - 4096));
}

// Pages the helpers make present while the writer fills the buffer keep
// every byte the writer put there, wherever they meet.
TEST(LargeBuffer, PagesMadePresentBesideTheWriterKeepWhatItWrote) {
  constexpr std::size_t kBytes = std::size_t{48} << 20;
  constexpr std::size_t kPiece = std::size_t{1} << 19;
  FreshPages fresh(kBytes);
  if (fresh.data == nullptr) GTEST_SKIP() << "the kernel does not make pages present";
  char* const buffer = fresh.data;
  LargeBufferPages pages(buffer, kBytes);
  std::latch started(3);
  bool done = false;
  std::mutex doneMutex;
  auto help = [&] {
    started.arrive_and_wait();
    for (;;) {
      {
        std::lock_guard lock(doneMutex);
        if (done) return;
      }
      pages.Ahead();
    }
  };
  std::thread first(help);
  std::thread second(help);
  started.arrive_and_wait();
  for (std::size_t at = 0; at < kBytes; at += kPiece) {
    pages.Before(buffer, at + kPiece);
    std::memset(buffer + at, static_cast<int>(1 + at / kPiece % 250), kPiece);
  }
  {
    std::lock_guard lock(doneMutex);
    done = true;
  }
  first.join();
  second.join();
  for (std::size_t at = 0; at < kBytes; at += kPiece) {
    const char expected = static_cast<char>(1 + at / kPiece % 250);
    for (std::size_t k = 0; k < kPiece; k += 4096) ASSERT_EQ(buffer[at + k], expected) << at + k;
    ASSERT_EQ(buffer[at + kPiece - 1], expected) << at;
  }
}

}  // namespace
