#include <gtest/gtest.h>

#include "shared/text/version_compare.h"

namespace qv::shared {
namespace {

TEST(CompareVersionStrings, ComparesNumbersNotText) {
  struct Case {
    const char* a;
    const char* b;
    bool four;
    int expected;
  };
  const Case cases[] = {
      {"9.0", "10.0", false, -1},        // text order would say otherwise
      {"10.0", "9.0", false, 1},
      {"1.2.3.4", "1.2.3.5", false, 0},  // two parts only
      {"1.2.3.4", "1.2.3.5", true, -1},
      {"1.2.3.9", "1.2.3.10", true, -1},
      {"2", "2.0", false, 0},            // missing parts are 0
      {"1.2.3", "1.2.3.0", true, 0},
      {"1.2.9.9", "1.3", true, -1},
      {"1.x", "1.10", false, 1},         // "x" is no number: text order
      {"abc", "ABC", false, 0},
      {"1.0", "", false, 1},
      {"", "", false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareVersionStrings(c.a, c.b, ".", c.four), c.expected) << c.a << " vs " << c.b << " " << c.four;
  EXPECT_EQ(CompareVersionStrings("9,0", "10,0", ",", false), -1);
}

}  // namespace
}  // namespace qv::shared
