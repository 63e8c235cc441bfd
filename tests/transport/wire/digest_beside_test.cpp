// The digest computed beside the transfer is that of the bytes in order,
// however they were cut, however small the ring (so that the receiving
// side waits for the job at every slot), and whether the job runs on
// another thread or was refused; a stream given up half-way lets its job
// go.
#include "transport/wire/digest_beside.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qv::transport {
namespace {

std::vector<std::uint8_t> Expected(std::string_view prefix, std::string_view bytes) {
  const std::string all = std::string(prefix) + std::string(bytes);
  const auto digest = crypto::Sha256(all);
  return std::vector<std::uint8_t>(digest.begin(), digest.end());
}

// Starts each job on a thread of its own, joined when the runner goes.
struct ThreadRunner {
  RunBeside Run() {
    return [this](std::function<void()> job) {
      threads.emplace_back(std::move(job));
      return true;
    };
  }
  ~ThreadRunner() {
    for (std::thread& t : threads) t.join();
  }
  std::vector<std::thread> threads;
};

TEST(DigestBeside, DigestOfTheBytesInOrder) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
  const std::string_view all(bytes);
  const std::vector<std::uint8_t> expected = Expected("prefix", bytes);
  const struct {
    std::size_t slotBytes;
    std::size_t slots;
  } rings[] = {{1, 1}, {3, 2}, {64, 1}, {100, 3}, {4096, 4}, {1 << 16, 2}};
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{999}, bytes.size()}) {
    for (const auto& ring : rings) {
      for (int runner = 0; runner < 3; ++runner) {
        SCOPED_TRACE("piece " + std::to_string(piece) + ", slot " + std::to_string(ring.slotBytes) + " x " +
                     std::to_string(ring.slots) + ", runner " + std::to_string(runner));
        ThreadRunner threads;
        RunBeside run;
        if (runner == 1) run = threads.Run();
        if (runner == 2) run = [](std::function<void()>) { return false; };
        DigestBeside digest(crypto::DigestAlgorithm::kSha256, "prefix", run, ring.slotBytes, ring.slots);
        EXPECT_EQ(digest.Beside(), runner == 1);
        for (std::size_t at = 0; at < bytes.size(); at += piece) digest.Update(all.substr(at, piece));
        digest.Update({});
        EXPECT_EQ(digest.Final(), expected);
      }
    }
  }
  // Nothing after the prefix.
  ThreadRunner threads;
  DigestBeside empty(crypto::DigestAlgorithm::kSha256, "prefix", threads.Run(), 8, 2);
  EXPECT_EQ(empty.Final(), Expected("prefix", ""));
}

TEST(DigestBeside, GivenUpHalfWayLetsTheJobGo) {
  // The job on a thread: it ends (the join returns) once the owner goes.
  {
    ThreadRunner threads;
    auto digest = std::make_unique<DigestBeside>(crypto::DigestAlgorithm::kSha256, "p", threads.Run(), 4, 2);
    digest->Update("some bytes that fill more than one slot");
    digest.reset();
  }
  // The job run only after its owner is gone: it finds nothing to do and
  // touches nothing of the owner's.
  std::function<void()> later;
  {
    DigestBeside digest(crypto::DigestAlgorithm::kSha256, "p",
                        [&later](std::function<void()> job) {
                          later = std::move(job);
                          return true;
                        },
                        4, 8);
    digest.Update("bytes");
  }
  ASSERT_TRUE(later);
  later();
  later = nullptr;
}

}  // namespace
}  // namespace qv::transport
