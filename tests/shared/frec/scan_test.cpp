#include "shared/frec/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qv::shared::frec_detail {
namespace {

template <typename Ch>
class Scan : public ::testing::Test {};
using CharTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(Scan, CharTypes);

// The searches step a word at a time (a long search for 0 in the UTF-16
// build 32 units at a time) and the line feed count sums its
// lanes once per block of words: the character looked for must be found
// at every place in and after a word, across the end of a block, and next
// to characters that differ from it in one bit or by a borrow.
TYPED_TEST(Scan, FindsZeroAndCountsLineFeedsAtEveryPlace) {
  using Ch = TypeParam;
  using String = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;
  // Longer than one block of the line feed count in the UTF-16 build.
  constexpr std::size_t kLong = 0xFFFF * 4 * 2 + 13;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9},
                           std::size_t{33}, std::size_t{70}, kLong}) {
    String text(size, Ch('a'));
    for (std::size_t i = 0; i < size; i += 3) text[i] = static_cast<Ch>(i % 2 ? 0x0B : 0x01);  // near '\n' and 0
    if (sizeof(Ch) == 2)
      for (std::size_t i = 1; i < size; i += 5) text[i] = static_cast<Ch>(0x010A);  // '\n' in its low byte
    const std::size_t expectedFeeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), Ch('\n')));
    SCOPED_TRACE(size);
    EXPECT_EQ(FindZero(View(text)), size);
    EXPECT_EQ(CountLineFeeds(View(text)), expectedFeeds);
    std::vector<std::size_t> places;
    for (std::size_t at = 0; at < std::min<std::size_t>(size, 70); ++at) places.push_back(at);
    if (size == kLong) places.insert(places.end(), {0xFFFF * 4 - 1, 0xFFFF * 4, 0xFFFF * 4 + 1, size - 1});
    for (std::size_t at : places) {
      String withFeeds = text;
      withFeeds[at] = Ch('\n');
      if (at + 1 < size) withFeeds[size - 1] = Ch('\n');
      EXPECT_EQ(CountLineFeeds(View(withFeeds)),
                static_cast<std::size_t>(std::count(withFeeds.begin(), withFeeds.end(), Ch('\n'))))
          << at;
      String withZero = text;
      withZero[at] = Ch(0);
      if (at + 1 < size) withZero[size - 1] = Ch(0);
      EXPECT_EQ(FindZero(View(withZero)), at);
    }
  }
}

}  // namespace
}  // namespace qv::shared::frec_detail
