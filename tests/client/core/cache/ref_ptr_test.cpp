#include "client/core/values/ref_ptr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Counts how many of its kind are alive.
struct Tracked {
  explicit Tracked(int v, int& alive) : value(v), alive_(alive) { ++alive_; }
  ~Tracked() { --alive_; }
  int value;
  int& alive_;
};

TEST(RefPtr, EmptyPointerThrowsOnDereference) {
  RefPtr<Tracked> empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.get(), nullptr);
  try {
    (void)empty->value;
    FAIL() << "no exception";
  } catch (const xNullPtr& e) {
    EXPECT_STREQ(e.what(), "(operator->)");
  }
  RefPtr<Tracked> null(static_cast<Tracked*>(nullptr));
  EXPECT_THROW((void)(*null).value, xNullPtr);
  const std::exception& base = xNullPtr();
  EXPECT_STREQ(base.what(), "(operator->)");
}

TEST(RefPtr, CopiesShareTheObjectAndTheLastOneDeletesIt) {
  int alive = 0;
  {
    RefPtr<Tracked> a(new Tracked(1, alive));
    EXPECT_EQ(a.UseCount(), 1);
    {
      RefPtr<Tracked> b(a);
      RefPtr<Tracked> c;
      c = b;
      EXPECT_EQ(a.UseCount(), 3);
      EXPECT_EQ(c->value, 1);
      EXPECT_EQ(c.get(), a.get());
    }
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(a.UseCount(), 1);
  }
  EXPECT_EQ(alive, 0);
}

TEST(RefPtr, AssignmentReleasesWhatItHeld) {
  int alive = 0;
  RefPtr<Tracked> a(new Tracked(1, alive));
  RefPtr<Tracked> b(new Tracked(2, alive));
  a = b;  // the first object has no other holder
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(a->value, 2);
  a = a;  // to itself: nothing changes
  EXPECT_EQ(a.UseCount(), 2);
  a = new Tracked(3, alive);  // from a raw pointer: a block of its own
  EXPECT_EQ(a.UseCount(), 1);
  EXPECT_EQ(b.UseCount(), 1);
  EXPECT_EQ(alive, 2);
  b = static_cast<Tracked*>(nullptr);
  EXPECT_EQ(alive, 1);
}

TEST(RefPtr, AMoveHandsTheObjectOverAndLeavesAnEmptyPointer) {
  int alive = 0;
  RefPtr<Tracked> a(new Tracked(1, alive));
  RefPtr<Tracked> b(std::move(a));
  EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
  EXPECT_EQ(a.UseCount(), 0);
  EXPECT_THROW((void)a->value, xNullPtr);
  EXPECT_EQ(b.UseCount(), 1);
  EXPECT_EQ(b->value, 1);

  RefPtr<Tracked> c(new Tracked(2, alive));
  c = std::move(b);  // lets go of what c held
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(c->value, 1);
  EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move)
  // A moved-from pointer takes a value again, and copies of it are empty.
  a = c;
  EXPECT_EQ(c.UseCount(), 2);
  RefPtr<Tracked> d(b);  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(d);
  b = d;
  a = std::move(d);
  EXPECT_EQ(c.UseCount(), 1);
  EXPECT_EQ(alive, 1);
  c = RefPtr<Tracked>();
  EXPECT_EQ(alive, 0);
}

TEST(RefBlock, DetachHandsTheObjectOver) {
  int alive = 0;
  Tracked* object = new Tracked(5, alive);
  Ref<Tracked>* block = new CppRef<Tracked>(object);
  block->AddRef();
  EXPECT_EQ(block->Count(), 2);
  EXPECT_EQ(block->Detach(), object);  // the count goes down, the block keeps nothing
  EXPECT_EQ(block->Count(), 1);
  EXPECT_EQ(block->Get(), nullptr);
  EXPECT_EQ(block->Release(), 0);  // deletes the block, not the object
  EXPECT_EQ(alive, 1);
  delete object;
}

// A COM wrapper that owns its entity.
class Wrapper final : public IUnknown {
 public:
  explicit Wrapper(int& alive) : entity(new Tracked(7, alive)) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  Tracked* entity;
  ULONG refs = 1;

 private:
  ~Wrapper() { delete entity; }
};

TEST(RefPtr, ComBlockKeepsTheWrapperAlive) {
  int alive = 0;
  Wrapper* wrapper = new Wrapper(alive);
  {
    RefPtr<Tracked> a(new COMRef<Tracked>(wrapper->entity, wrapper));
    EXPECT_EQ(wrapper->refs, 2u);
    RefPtr<Tracked> b(a);
    EXPECT_EQ(wrapper->refs, 3u);
    wrapper->Release();  // the COM client lets go; the pointers still hold it
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(b->value, 7);
    EXPECT_EQ(wrapper->refs, 2u);
  }
  EXPECT_EQ(alive, 0) << "the wrapper's last release deleted the entity";
}

TEST(RefPtr, ComBlockNeverDeletesTheEntityItself) {
  int alive = 0;
  Wrapper* wrapper = new Wrapper(alive);
  { RefPtr<Tracked> a(new COMRef<Tracked>(wrapper->entity, wrapper)); }
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(wrapper->refs, 1u);
  wrapper->Release();
  EXPECT_EQ(alive, 0);
}

}  // namespace

namespace {

// Copies made and dropped on several threads at once must leave the count
// exact: the object goes exactly once, after the last copy.
TEST(RefPtr, CopiesOnManyThreadsReleaseTheObjectOnce) {
  int alive = 0;
  {
    RefPtr<Tracked> shared(new Tracked(7, alive));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([shared] {
        for (int i = 0; i < 2000; ++i) {
          RefPtr<Tracked> copy(shared);
          RefPtr<Tracked> other;
          other = copy;
          EXPECT_EQ(other->value, 7);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared.UseCount(), 1);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
