#include "platform/locks/checker.h"

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define QV_LOCKS_SANITIZER_STACKS 1
#else
#define QV_LOCKS_SANITIZER_STACKS 0
#endif

namespace qv::locks {
namespace {

constexpr int kPlaceDepth = 16;
constexpr int kMostHeld = 64;

using Place = std::array<void*, kPlaceDepth>;

struct Held {
  LockIdentity lock;
  int depth;
  Place place;
};

struct ThreadLocks {
  std::array<Held, kMostHeld> held;
  int count = 0;
};

// Only a pointer lives in the thread's static block: the library may come
// with a module loaded later, when that block has little room left. The
// record is freed by a thread key rather than a thread_local with a
// destructor: registering such a destructor takes the loader's lock, and a
// thread that takes its first lock while a module's unload (which holds that
// lock) waits for it to end would never get it.
thread_local ThreadLocks* t_mine = nullptr;

void FreeMine(void* record) {
  delete static_cast<ThreadLocks*>(record);
  t_mine = nullptr;
}

// Made once and never deleted: the library is never unloaded (it links with
// -z nodelete), so the key's destructor is there for every thread that ends,
// however late.
pthread_key_t g_key{};
const bool g_keyMade = pthread_key_create(&g_key, FreeMine) == 0;

ThreadLocks& Mine() {
  if (t_mine == nullptr) {
    t_mine = new ThreadLocks();
    // Without a key the record stays with the thread until the process ends.
    if (g_keyMade) pthread_setspecific(g_key, t_mine);
  }
  return *t_mine;
}

// The return addresses of the calling frames, by the frame pointers the
// checked builds keep: cheap enough to take on every lock.
[[gnu::noinline]] __attribute__((no_sanitize("address"))) void CapturePlace(Place& place) {
  place.fill(nullptr);
  auto* frame = static_cast<void**>(__builtin_frame_address(0));
  for (int i = 0; i < kPlaceDepth && frame != nullptr; ++i) {
    place[static_cast<std::size_t>(i)] = frame[1];
    auto* next = static_cast<void**>(frame[0]);
    if (next <= frame || reinterpret_cast<char*>(next) - reinterpret_cast<char*>(frame) > (1 << 20)) break;
    frame = next;
  }
}

void Say(const char* text) {
  std::fputs(text, stderr);
}

void PrintPlace(const Place& place) {
#if QV_LOCKS_SANITIZER_STACKS
  for (std::size_t i = 0; i < place.size() && place[i] != nullptr; ++i) {
    char line[512];
    __sanitizer_symbolize_pc(place[i], "    %p %F %L\n", line, sizeof line);
    Say(line);
  }
#else
  int count = 0;
  while (count < kPlaceDepth && place[static_cast<std::size_t>(count)] != nullptr) ++count;
  std::fflush(stderr);
  backtrace_symbols_fd(const_cast<void* const*>(place.data()), count, STDERR_FILENO);
#endif
}

void Describe(const char* role, const LockIdentity& lock) {
  std::fprintf(stderr, "  %s \"%s\" (rank \"%s\", #%d), %p\n", role, lock.name, RowOf(lock.rank).name,
               static_cast<int>(lock.rank), lock.lock);
}

// QV_LOCK_CHECK_GO_ON in the environment turns the aborts into reports, one
// per pair of names, so that one run of a suite lists every break it meets.
bool GoOn(const char* first, const char* second) {
  static const bool goOn = std::getenv("QV_LOCK_CHECK_GO_ON") != nullptr;
  if (!goOn) return false;
  static std::mutex lock;
  static std::set<std::pair<std::string, std::string>>* seen = new std::set<std::pair<std::string, std::string>>;
  std::lock_guard hold(lock);
  return !seen->emplace(first, second).second;
}

void Finish() {
  std::fflush(stderr);
  if (std::getenv("QV_LOCK_CHECK_GO_ON") == nullptr) std::abort();
}

void Broken(const char* why, const LockIdentity& wanted, const Held& held) {
  if (GoOn(wanted.name, held.lock.name)) return;
  std::fprintf(stderr, "\nlock order broken: %s\n", why);
  Describe("taking", wanted);
  Say("  here:\n");
  Place here;
  CapturePlace(here);
  PrintPlace(here);
  Describe("while holding", held.lock);
  Say("  taken at:\n");
  PrintPlace(held.place);
  Finish();
}

Held* Find(ThreadLocks& mine, const void* lock) {
  for (int i = mine.count - 1; i >= 0; --i) {
    if (mine.held[static_cast<std::size_t>(i)].lock.lock == lock) return &mine.held[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

}  // namespace

namespace checker {

void Taking(const LockIdentity& lock) {
  ThreadLocks& mine = Mine();
  if (Find(mine, lock.lock) != nullptr) return;  // re-entry
  for (int i = 0; i < mine.count; ++i) {
    const Held& held = mine.held[static_cast<std::size_t>(i)];
    if (held.lock.rank < lock.rank) continue;
    if (held.lock.rank > lock.rank) Broken("its rank comes before a held lock's", lock, held);
    if (RowOf(lock.rank).sameRank != SameRank::kOrdered)
      Broken("two locks of one rank, which the rank table does not order", lock, held);
  }
}

void Took(const LockIdentity& lock) {
  ThreadLocks& mine = Mine();
  if (Held* held = Find(mine, lock.lock)) {
    ++held->depth;
    return;
  }
  if (mine.count == kMostHeld) {
    std::fprintf(stderr, "lock checker: more than %d locks held at once (taking \"%s\")\n", kMostHeld, lock.name);
    std::abort();
  }
  Held& held = mine.held[static_cast<std::size_t>(mine.count++)];
  held.lock = lock;
  held.depth = 1;
  CapturePlace(held.place);
}

void Released(const void* lock) {
  ThreadLocks& mine = Mine();
  Held* held = Find(mine, lock);
  if (held == nullptr) return;  // taken before the checker knew it (a lock handed across threads)
  if (--held->depth > 0) return;
  const auto at = held - mine.held.data();
  for (auto i = at; i + 1 < mine.count; ++i) mine.held[static_cast<std::size_t>(i)] = mine.held[static_cast<std::size_t>(i + 1)];
  --mine.count;
}

int HeldCount() { return Mine().count; }

}  // namespace checker

void AssertMayCallOut(const char* what) {
#if QV_LOCK_CHECK
  ThreadLocks& mine = Mine();
  for (int i = 0; i < mine.count; ++i) {
    const Held& held = mine.held[static_cast<std::size_t>(i)];
    if (RowOf(held.lock.rank).callOut != CallOut::kNever) continue;
    if (GoOn(what, held.lock.name)) return;
    std::fprintf(stderr, "\nlock held across a call: %s\n", what);
    Say("  called here:\n");
    Place here;
    CapturePlace(here);
    PrintPlace(here);
    Describe("while holding", held.lock);
    Say("  taken at:\n");
    PrintPlace(held.place);
    Finish();
    return;
  }
#else
  (void)what;
#endif
}

}  // namespace qv::locks
