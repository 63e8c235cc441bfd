// A RefPtr handed an object while memory runs out: the object is its own
// from the call on, so a block that cannot be made must not leave it
// behind (the leak checker and the count of live objects see it).
#include <gtest/gtest.h>

#include <new>

#include "client/core/values/ref_ptr.h"
#include "tests/client/support/failing_allocations.h"

namespace qv::testing {
namespace {

struct Counted {
  static inline int live = 0;
  Counted() { ++live; }
  ~Counted() { --live; }
};

TEST(RefPtrMemory, AnObjectWhoseBlockCannotBeMadeIsDeleted) {
  {
    Counted* object = new Counted;
    FailingAllocationAt fail(0);
    EXPECT_THROW(RefPtr<Counted>{object}, std::bad_alloc);
    EXPECT_TRUE(fail.Fired());
  }
  EXPECT_EQ(Counted::live, 0);

  RefPtr<Counted> held(new Counted);
  {
    Counted* other = new Counted;
    FailingAllocationAt fail(0);
    EXPECT_THROW(held = other, std::bad_alloc);
    EXPECT_TRUE(fail.Fired());
  }
  // The pointer keeps what it held.
  EXPECT_EQ(Counted::live, 1);
  EXPECT_NE(held.get(), nullptr);
  EXPECT_EQ(held.UseCount(), 1);
}

}  // namespace
}  // namespace qv::testing
