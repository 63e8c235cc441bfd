// The counters of a tree comparison's answer are read from one parse of
// it, however many are asked for, and from several threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/entities/libraries/comparisons/comparison_statistics.h"
#include "tests/client/entities/libraries/comparisons/comparison_support.h"

namespace qv::testing {
namespace {

TEST(ComparisonStatistics, TheAnswerIsParsedOnceForEveryReader) {
  const CBstr answer(Record({{u"LEFTTREE", Record({{u"REQ", Record({{u"ELEMENTSREMOVED", u"4"}})}})}}));
  CComparisonStatistics statistics(answer);
  EXPECT_EQ(statistics.Parses(), 0);
  std::vector<std::thread> readers;
  std::vector<LONG> counts(4, -1);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    readers.emplace_back([&, i] {
      for (int k = 0; k < 25; ++k) counts[i] = statistics.Count(true, CBstr(u"REQ"), 8);
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(counts, (std::vector<LONG>(4, 4)));
  EXPECT_EQ(statistics.Parses(), 1);
}

}  // namespace
}  // namespace qv::testing
