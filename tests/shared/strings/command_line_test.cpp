/*
 * Checks that ParseSwitches replaces the list with name=value entries: a switch takes the next
 * parameter as its value unless that is a switch too, only one leading dash is removed, and loose
 * parameters are dropped.
 */
#include <gtest/gtest.h>

#include "shared/text/command_line.h"

namespace qv::shared {
namespace {

TEST(CommandLineSwitches, NameEqualsValue) {
  struct Case {
    std::vector<std::string> parameters;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {{"-a", "1", "-b", "-c", "3", "x"}, {"a=1", "b=", "c=3"}},
      {{"loose", "-a", "1", "2"}, {"a=1"}},
      {{"-", "-a", "-"}, {"a=-"}},  // a lone "-" is no switch
      {{"--long", "v"}, {"-long=v"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = {"stale"};
    ParseSwitches(c.parameters, list);
    EXPECT_EQ(list, c.entries);
  }
}

}  // namespace
}  // namespace qv::shared
