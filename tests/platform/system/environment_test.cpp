#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/environment.h"

namespace {

using qv::sys::ScopedEnv;

class Environment : public ::testing::Test {
 protected:
  ScopedEnv a_{"QVT_A", "alpha"};
  ScopedEnv empty_{"QVT_EMPTY", ""};
  ScopedEnv nested_{"QVT_NESTED", "%QVT_A%"};
  ScopedEnv unset_{"QVT_UNSET", std::nullopt};
  ScopedEnv unicode_{"QVT_UNICODE", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"};
};

TEST_F(Environment, ExpandsReferencesAndKeepsWhatIsNotAReference) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"%QVT_A%", "alpha"},
      {"x%QVT_A%y%QVT_A%", "xalphayalpha"},
      {"%qvt_a%", "alpha"},  // names ignore case where nothing matches exactly
      {"%QVT_EMPTY%", ""},
      {"[%QVT_EMPTY%]", "[]"},
      {"%QVT_UNSET%", "%QVT_UNSET%"},
      {"%QVT_UNSET%%QVT_A%", "%QVT_UNSET%alpha"},
      {"%%", "%%"},
      {"100%", "100%"},
      {"%QVT_A", "%QVT_A"},
      {"%QVT_NESTED%", "%QVT_A%"},  // values are not expanded again
      {"%QVT_UNICODE%!", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::sys::ExpandEnvironment(std::string_view(c.text)), c.expected) << c.text;
  }
}

TEST_F(Environment, WideExpansionCountsUtf16Units) {
  const char16_t* source = u"<%QVT_UNICODE%>";
  const std::u16string expected = u"<Gr\u00FC\u00DFe \u20AC>";
  EXPECT_EQ(ExpandEnvironmentStringsW(source, nullptr, 0), expected.size() + 1);
  // Too small: the size needed comes back and nothing is written.
  char16_t small[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(ExpandEnvironmentStringsW(source, small, 4), expected.size() + 1);
  EXPECT_EQ(small[0], u'#');
  char16_t buffer[32];
  EXPECT_EQ(ExpandEnvironmentStringsW(source, buffer, 32), expected.size() + 1);
  EXPECT_EQ(std::u16string(buffer), expected);
}

TEST_F(Environment, GetVariableBufferRules) {
  char buffer[6];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetEnvironmentVariableA("QVT_A", buffer, 5), 6u);  // "alpha" + NUL does not fit in 5
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(GetEnvironmentVariableA("QVT_A", buffer, 6), 5u);
  EXPECT_STREQ(buffer, "alpha");
  EXPECT_EQ(GetEnvironmentVariableA("QVT_UNSET", buffer, 6), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_EQ(GetEnvironmentVariableA("QVT_EMPTY", buffer, 6), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  char16_t wide[8];
  EXPECT_EQ(GetEnvironmentVariableW(u"QVT_UNICODE", wide, 8), 7u);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00FC\u00DFe \u20AC");
}

TEST_F(Environment, SetAndRemove) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QVT_UNSET", u"now set"));
  EXPECT_EQ(qv::sys::GetEnv("QVT_UNSET"), "now set");
  ASSERT_TRUE(SetEnvironmentVariableA("QVT_UNSET", nullptr));
  EXPECT_EQ(qv::sys::GetEnv("QVT_UNSET"), std::nullopt);
  for (const char* bad : {"", "A=B"}) {
    EXPECT_FALSE(SetEnvironmentVariableA(bad, "x")) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

// A name that matches no entry exactly is compared without case with every
// entry; entries with other bytes than ASCII take the full comparison, as
// their case forms may be of another length.
TEST_F(Environment, NamesIgnoreCaseWhereNothingMatchesExactly) {
  ScopedEnv umlaut("QVT_\xC3\x9C", "u umlaut");     // "QVT_Ü"
  ScopedEnv longS("QVT_LONG_\xC5\xBF", "long s");  // "QVT_LONG_ſ", whose upper case is "S"
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"qvt_a", "alpha"},
      {"Qvt_Empty", ""},
      {"qvt_", std::nullopt},     // a prefix of set names
      {"qvt_ab", std::nullopt},   // a set name is a prefix of it
      {"qvt_\xC3\xBC", "u umlaut"},
      {"qvt_long_s", "long s"},   // ASCII name, entry with a non-ASCII byte
      {"qvt_long_t", std::nullopt},
      {"qvt_long_ss", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::sys::GetEnv(c.name), c.expected) << c.name;
}

TEST(ScopedEnv, RestoresThePreviousState) {
  {
    ScopedEnv outer("QVT_SCOPED", "outer");
    {
      ScopedEnv inner("QVT_SCOPED", std::nullopt);
      EXPECT_EQ(qv::sys::GetEnv("QVT_SCOPED"), std::nullopt);
    }
    EXPECT_EQ(qv::sys::GetEnv("QVT_SCOPED"), "outer");
  }
  EXPECT_EQ(qv::sys::GetEnv("QVT_SCOPED"), std::nullopt);
}

// Restoring puts back the variable of that exact name only: a variable
// that differs from it in case is no earlier value of it.
TEST_F(Environment, AScopedVariableRestoresItsOwnName) {
  {
    ScopedEnv lower("qvt_a", std::nullopt);
    ScopedEnv changed("QVT_A", "beta");
  }
  EXPECT_EQ(::getenv("qvt_a"), nullptr);
  ASSERT_NE(::getenv("QVT_A"), nullptr);
  EXPECT_STREQ(::getenv("QVT_A"), "alpha");
}

}  // namespace
