// The server tree of the project repository over a listing of deep names:
// the memory it takes follows the length of the names.
#include <gtest/gtest.h>

#include "tests/client/entities/defects/repository/repository_fixture.h"
#include "tests/client/support/allocation_peak.h"

namespace qv::testing {
namespace {

using RepositoryRootMemory = RepositoryFixture;

// One name of 6,000 folders (12,005 characters) and a file beside its
// deepest folder: a tree of about 6,000 objects, and no more than a small
// amount of memory for each of them.
TEST_F(RepositoryRootMemory, ADeepNameTakesMemoryInProportionToItsLength) {
  constexpr std::size_t kDepth = 6000;
  std::u16string deep;
  for (std::size_t i = 0; i < kDepth; ++i) deep += u"d/";
  listing = {{deep + u"f.txt", 1, 0}, {deep + u"g.txt", 2, 0}};
  auto storage = Storage();
  CComPtr<IDispatch> root;
  const AllocationPeak peak;
  ASSERT_EQ(storage->get_Root(&root), S_OK);
  EXPECT_LT(peak.Rise(), kDepth * 4096) << peak.Rise();
}

}  // namespace
}  // namespace qv::testing
