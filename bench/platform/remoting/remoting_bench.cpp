// A small call (two longs in, one out) in process through the virtual
// table, across processes through a channel over a socket pair to a forked
// child, and the raw round trip of the same bytes over a socket pair to
// another forked child that only reads the request and writes the reply.
// The three are measured in alternating batches within one run; the ratio
// that matters is the cross-process call over the raw round trip. A second
// benchmark times each call alone, alternating call by call with a raw
// round trip, so that no call follows another: the form of a client that
// calls between other work.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/platform/remoting/bench_target.h"
#include "platform/remoting/channel.h"

IBenchTarget* NewBenchTarget();

namespace {

// What one Add call puts on the socket: the request (header, object id,
// member, dispatch id, locale, flags, counts, two long arguments, the
// wish for a result) and its reply (header, result, no error information,
// argument error, the long result).
constexpr std::size_t kRequestBytes = 24 + 8 + 2 + 4 + 4 + 2 + 4 + 4 + 2 * (1 + 2 + 4) + 1;
constexpr std::size_t kReplyBytes = 24 + 4 + 1 + 4 + 2 + 4;

using Clock = std::chrono::steady_clock;  // waiting for the peer is part of a round trip

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

bool ReadExact(int fd, void* data, std::size_t size) {
  auto* p = static_cast<char*>(data);
  while (size) {
    const ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Children of the benchmark, ended by closing their socket.
struct Children {
  Children() {
    int remote[2], raw[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, remote) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, raw) != 0)
      std::abort();
    server = ::fork();
    if (server == 0) {
      ::close(remote[1]);
      ::close(raw[0]);
      ::close(raw[1]);
      IBenchTarget* target = NewBenchTarget();
      qv::remoting::ServeConnection(remote[0], target);
      ::_exit(0);
    }
    echo = ::fork();
    if (echo == 0) {
      ::close(raw[1]);
      ::close(remote[0]);
      ::close(remote[1]);
      char request[kRequestBytes];
      char reply[kReplyBytes] = {};
      while (ReadExact(raw[0], request, sizeof request) && WriteAll(raw[0], reply, sizeof reply)) {
      }
      ::_exit(0);
    }
    ::close(remote[0]);
    ::close(raw[0]);
    raw_fd = raw[1];
    channel = qv::remoting::Channel::Create(remote[1]);
    if (FAILED(channel->ImportRoot(IID_IBenchTarget, reinterpret_cast<void**>(&proxy)))) std::abort();
  }
  ~Children() {
    proxy->Release();
    channel->Close();
    ::close(raw_fd);
    ::waitpid(server, nullptr, 0);
    ::waitpid(echo, nullptr, 0);
  }

  pid_t server = -1;
  pid_t echo = -1;
  int raw_fd = -1;
  std::shared_ptr<qv::remoting::Channel> channel;
  IBenchTarget* proxy = nullptr;
};

void BM_CrossProcessVsRawRoundTrip(benchmark::State& state) {
  constexpr int kBatch = 200;
  Children children;
  IBenchTarget* local = NewBenchTarget();
  char request[kRequestBytes] = {};
  char reply[kReplyBytes];
  double cross = 0, raw = 0, in_process = 0;
  LONG sum = 0;
  LONG i = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int n = 0; n < kBatch; ++n) {
      if (FAILED(children.proxy->Add(++i, 1, &sum))) std::abort();
      benchmark::DoNotOptimize(sum);
    }
    const double spent = Seconds(start);
    cross += spent;
    start = Clock::now();
    for (int n = 0; n < kBatch; ++n) {
      if (!WriteAll(children.raw_fd, request, sizeof request) || !ReadExact(children.raw_fd, reply, sizeof reply))
        std::abort();
      benchmark::DoNotOptimize(reply[0]);
    }
    raw += Seconds(start);
    start = Clock::now();
    for (int n = 0; n < kBatch; ++n) {
      local->Add(++i, 1, &sum);
      benchmark::DoNotOptimize(sum);
    }
    in_process += Seconds(start);
    state.SetIterationTime(spent);
  }
  local->Release();
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  state.counters["cross_ns"] = cross * 1e9 / calls;
  state.counters["raw_ns"] = raw * 1e9 / calls;
  state.counters["in_process_ns"] = in_process * 1e9 / calls;
  state.counters["cross_over_raw"] = cross / raw;
  state.counters["cross_over_in_process"] = cross / in_process;
  std::printf("cross-process call / raw socket round trip: %.2f (goal: at most 2)\n", cross / raw);
}
BENCHMARK(BM_CrossProcessVsRawRoundTrip)->UseManualTime()->Iterations(200);

double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Each call timed on its own, a raw round trip of the same bytes to the
// echo child between two calls (and timed on its own too): the peer's
// threads have gone back to waiting when the next call comes. The medians
// are compared, as single timings of a shared machine have long tails.
void BM_InterleavedCallVsRawRoundTrip(benchmark::State& state) {
  constexpr int kCalls = 4000;
  Children children;
  char request[kRequestBytes] = {};
  char reply[kReplyBytes];
  std::vector<double> cross, raw;
  cross.reserve(kCalls);
  raw.reserve(kCalls);
  LONG sum = 0;
  LONG i = 0;
  for (auto _ : state) {
    for (int n = 0; n < kCalls; ++n) {
      auto start = Clock::now();
      if (FAILED(children.proxy->Add(++i, 1, &sum))) std::abort();
      cross.push_back(Seconds(start));
      benchmark::DoNotOptimize(sum);
      start = Clock::now();
      if (!WriteAll(children.raw_fd, request, sizeof request) || !ReadExact(children.raw_fd, reply, sizeof reply))
        std::abort();
      raw.push_back(Seconds(start));
      benchmark::DoNotOptimize(reply[0]);
    }
  }
  const double crossMedian = Median(cross);
  const double rawMedian = Median(raw);
  state.counters["cross_median_ns"] = crossMedian * 1e9;
  state.counters["raw_median_ns"] = rawMedian * 1e9;
  state.counters["cross_over_raw"] = crossMedian / rawMedian;
  std::printf("interleaved cross-process call / raw socket round trip (medians): %.2f (goal: at most 2)\n",
              crossMedian / rawMedian);
}
BENCHMARK(BM_InterleavedCallVsRawRoundTrip)->Iterations(1);

}  // namespace
