/*
 * Checks that NormalizeEnumParam maps the plain values 0, 1, 2 and the flag values 4, 8, 16 to the
 * same 0, 1, 2. Other values, such as 5, the sum of 1 and 4, raise the thread error and leave the
 * out value unwritten.
 */
#include "client/core/values/enum_param.h"

#include <gtest/gtest.h>

#include "tests/client/support/thread_error.h"

namespace {

TEST(NormalizeEnumParam, PlainAndFlagValues) {
  struct Case {
    LONG value;
    LONG normalized;
  } cases[] = {{0, 0}, {4, 0}, {1, 1}, {8, 1}, {2, 2}, {16, 2}};
  for (const Case& c : cases) {
    LONG out = -1;
    EXPECT_EQ(NormalizeEnumParam(c.value, &out), S_OK) << c.value;
    EXPECT_EQ(out, c.normalized) << c.value;
  }
}

TEST(NormalizeEnumParam, OtherValuesRaiseTheEnumerationError) {
  for (LONG value : {3, 5, -1, 32, 0x7FFFFFFF}) {
    LONG out = 77;
    EXPECT_EQ(NormalizeEnumParam(value, &out), static_cast<HRESULT>(0x800413F1)) << value;
    EXPECT_EQ(out, 77);
    EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), u"The parameter value is not in the predefined value set.");
  }
}

}  // namespace
