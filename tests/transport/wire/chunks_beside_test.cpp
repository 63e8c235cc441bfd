// Work done beside the arriving chunks: each consumer gets every byte in
// order, however the bytes were cut, however small the ring (so that the
// receiving side waits for the jobs at every slot), and whether its job
// runs on another thread or was refused; a failing consumer fails Finish;
// a stream given up half-way lets its jobs go and calls no consumer after.
#include "transport/wire/chunks_beside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/digest.h"
#include "platform/memory/block_shelf.h"

namespace qv::transport {
namespace {

// Starts each job it accepts on a thread of its own, joined when the
// runner goes; `accept` says which of the jobs, in order, it takes.
struct ThreadRunner {
  explicit ThreadRunner(std::vector<bool> accept = {true, true}) : accept(std::move(accept)) {}
  RunBeside Run() {
    return [this](std::function<void()> job) {
      const bool take = asked < accept.size() && accept[asked];
      ++asked;
      if (take) threads.emplace_back(std::move(job));
      return take;
    };
  }
  ~ThreadRunner() {
    for (std::thread& t : threads) t.join();
  }
  std::vector<bool> accept;
  std::size_t asked = 0;
  std::vector<std::thread> threads;
};

TEST(ChunksBeside, EachConsumerGetsEveryByteInOrder) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
  const std::string_view all(bytes);
  const auto expectedDigest = crypto::Sha256(bytes);
  const struct {
    std::size_t slotBytes;
    std::size_t slots;
  } rings[] = {{1, 1}, {3, 2}, {64, 1}, {100, 3}, {4096, 4}, {1 << 16, 2}};
  const struct {
    const char* name;
    std::vector<bool> accept;
    bool withRunner;
    std::size_t beside;
  } runners[] = {
      {"both beside", {true, true}, true, 2},
      {"second refused", {true, false}, true, 1},
      {"first refused", {false, true}, true, 1},
      {"both refused", {false, false}, true, 0},
      {"no runner", {}, false, 0},
  };
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{999}, bytes.size()}) {
    for (const auto& ring : rings) {
      for (const auto& runner : runners) {
        SCOPED_TRACE(std::string(runner.name) + ", chunk " + std::to_string(chunk) + ", slot " +
                     std::to_string(ring.slotBytes) + " x " + std::to_string(ring.slots));
        ThreadRunner threads(runner.accept);
        crypto::Digest digest(crypto::DigestAlgorithm::kSha256);
        std::string collected;
        {
          ChunksBeside chunks({[&](std::string_view p) { digest.Update(p); },
                               [&](std::string_view p) { collected.append(p); }},
                              runner.withRunner ? threads.Run() : RunBeside(), ring.slotBytes, ring.slots);
          EXPECT_EQ(chunks.Beside(), runner.beside);
          for (std::size_t at = 0; at < bytes.size(); at += chunk) chunks.Add(all.substr(at, chunk));
          chunks.Add({});
          chunks.Finish();
        }
        const auto got = digest.Final();
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expectedDigest.begin(), expectedDigest.end()));
        EXPECT_TRUE(collected == bytes);
      }
    }
  }
}

// A ring kept on a shelf from one stream to the next still holds the last
// stream's bytes: the next one's consumers get only their own, whether the
// slots are filled whole or in part, and the ring goes back to the shelf
// once the jobs are done with it.
TEST(ChunksBeside, ARingKeptOnAShelfCarriesOnlyTheNewBytes) {
  constexpr std::size_t kSlot = 4096;
  constexpr std::size_t kSlots = 4;
  auto shelf = std::make_shared<qv::sys::BlockShelf>();
  const char* kept = nullptr;
  for (const std::size_t size : {std::size_t{5 * kSlot + 17}, std::size_t{kSlot / 2}, std::size_t{3 * kSlot}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 31 + size) % 26);
    std::string collected;
    {
      ThreadRunner threads({true});
      ChunksBeside chunks({[&](std::string_view p) { collected.append(p); }}, threads.Run(), kSlot, kSlots, shelf);
      for (std::size_t at = 0; at < size; at += 1000) chunks.Add(std::string_view(bytes).substr(at, 1000));
      chunks.Finish();
    }
    EXPECT_TRUE(collected == bytes);
    std::unique_ptr<qv::sys::PresentBlock> ring = shelf->Take(kSlot * kSlots);
    if (kept != nullptr) {
      EXPECT_EQ(ring->data(), kept);
    }
    kept = ring->data();
    shelf->Put(std::move(ring));
  }
}

TEST(ChunksBeside, AConsumerThatFailsFailsFinish) {
  for (bool beside : {true, false}) {
    ThreadRunner threads;
    std::size_t calls = 0;
    ChunksBeside chunks({[&](std::string_view) {
                          if (++calls == 3) throw std::runtime_error("consumer failed");
                        }},
                        beside ? threads.Run() : RunBeside(), 4, 2);
    try {
      for (int i = 0; i < 20; ++i) chunks.Add("abcd");
      chunks.Finish();
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "consumer failed");
    }
    EXPECT_EQ(calls, 3u) << beside;
  }
}

// A job that keeps up with the transfer is handed a couple of slots at a
// time, not left idle until much of a large ring has filled: of three
// slots it has taken at least two before the end, whenever it looked (it
// may have caught up after the second and wait for two more).
TEST(ChunksBeside, AJobOfALargeRingStartsOnTwoSlots) {
  ThreadRunner threads({true});
  std::mutex mutex;
  std::condition_variable arrived;
  std::string got;
  ChunksBeside chunks({[&](std::string_view p) {
                        std::lock_guard lock(mutex);
                        got.append(p);
                        arrived.notify_all();
                      }},
                      threads.Run(), 4, 32);
  chunks.Add("three slots!");
  {
    std::unique_lock lock(mutex);
    // Only a job that never gets the slots waits this long.
    EXPECT_TRUE(arrived.wait_for(lock, std::chrono::minutes(1), [&] { return got.size() >= 8; })) << got;
  }
  chunks.Finish();
  EXPECT_EQ(got, "three slots!");
}

TEST(ChunksBeside, GivenUpHalfWayLetsTheJobsGo) {
  // Jobs on threads: they end (the joins return) once the owner goes, and
  // no consumer is called after.
  {
    std::atomic<bool> gone{false};
    std::atomic<bool> calledAfter{false};
    auto threads = std::make_unique<ThreadRunner>();
    {
      ChunksBeside chunks({[&](std::string_view) {
                            if (gone) calledAfter = true;
                          }},
                          threads->Run(), 4, 2);
      chunks.Add("some bytes that fill more than one slot");
    }
    gone = true;
    threads.reset();
    EXPECT_FALSE(calledAfter);
  }
  // A runner that fails on the second job: the first one, already
  // started, ends with the constructor's failure.
  {
    ThreadRunner threads;
    const RunBeside failing = [&threads](std::function<void()> job) -> bool {
      if (!threads.threads.empty()) throw std::runtime_error("no thread");
      threads.threads.emplace_back(std::move(job));
      return true;
    };
    EXPECT_THROW(ChunksBeside({[](std::string_view) {}, [](std::string_view) {}}, failing, 4, 2),
                 std::runtime_error);
  }
  // A job run only after its owner is gone does nothing.
  std::function<void()> later;
  bool called = false;
  {
    ChunksBeside chunks({[&](std::string_view) { called = true; }},
                        [&later](std::function<void()> job) {
                          later = std::move(job);
                          return true;
                        },
                        4, 8);
    chunks.Add("bytes");
  }
  ASSERT_TRUE(later);
  later();
  later = nullptr;
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace qv::transport
