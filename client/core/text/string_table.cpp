/*
 * Builds a constant table from messages.def at compile time and finds texts in it by binary
 * search.
 */
#include "client/core/text/string_table.h"

#include <algorithm>
#include <iterator>

namespace qv::core {
namespace {

struct Message {
  UINT id;
  const char16_t* text;
};

// Sorted by number in the data file, which lookups rely on.
constexpr Message kMessages[] = {
#define QV_MESSAGE(id, text) {id, u"" text},
#include "client/core/text/messages.def"
#undef QV_MESSAGE
};

// An entry out of order would make the search miss numbers that are present, so the build stops
// instead. Equal numbers pass, and the first of them is found.
static_assert(std::is_sorted(std::begin(kMessages), std::end(kMessages),
                             [](const Message& a, const Message& b) { return a.id < b.id; }),
              "messages.def must list the numbers in ascending order");

}  // namespace

std::u16string_view LoadStringResource(UINT id) {
  const auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), id,
                                   [](const Message& m, UINT key) { return m.id < key; });
  // The search lands on the first number not below id, so a gap yields the next message and has to
  // be turned down here.
  if (it == std::end(kMessages) || it->id != id) return {};
  return it->text;
}

}  // namespace qv::core
