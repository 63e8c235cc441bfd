// The version a check-in makes when the host names none.
#include <gtest/gtest.h>

#include <string>

#include "flatapi/module/next_version.h"
#include "shared/text/exception.h"

namespace qv::flatapi {
namespace {

// A part that would pass 999 goes back to 1, not 0, and adds one to the part before it, so
// 1.999.999 carries twice and gives 2.1.1. A part may still be 0 on input.
TEST(NextVersion, CountsUpAndCarries) {
  const struct {
    const char* current;
    const char* next;
  } cases[] = {
      {"1.1.1", "1.1.2"},     {"1.1.999", "1.2.1"},     {"1.999.999", "2.1.1"},
      {"2.0.0", "2.0.1"},     {"998.999.999", "999.1.1"}, {"1.2.3.4", "1.2.3.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(NextVersion(c.current), c.next) << c.current;
}

TEST(NextVersion, RefusesWhatIsNoVersion) {
  // Caught by hand because the text matters here; EXPECT_THROW below checks only the type.
  try {
    NextVersion("999.999.999");
    ADD_FAILURE() << "the limit passed";
  } catch (const qv::shared::Exception& failure) {
    EXPECT_STREQ(failure.what(), "Version string exceeds maximum limit");
  }
  for (const char* wrong : {"", "1", "1.1", "1.a.1", "1..1", "1.1.", "-1.1.1", "1.1.1234567890"}) {
    EXPECT_THROW(NextVersion(wrong), qv::shared::Exception) << wrong;
  }
}

}  // namespace
}  // namespace qv::flatapi
