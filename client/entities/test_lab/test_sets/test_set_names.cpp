/*
 * Trims test-set names and tests them against the reserved name and the forbidden characters; the
 * reserved-name test compares the whole text, so trimming comes first.
 */
#include "client/entities/test_lab/test_sets/test_set_names.h"

#include "client/core/text/wide_space.h"
#include "platform/text/case.h"

// For "  ab " first stops at 2 and last at 4, which gives "ab"; an all-blank name gives an empty
// text.
CBstr TrimmedTestSetName(std::u16string_view name) {
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last && qv::core::IsWideSpace(name[first])) ++first;
  while (last > first && qv::core::IsWideSpace(name[last - 1])) --last;
  return CBstr(name.substr(first, last - first));
}

bool IsDefaultTestSetName(std::u16string_view trimmed) { return qv::text::EqualsNoCase(trimmed, u"DEFAULT"); }

bool HasForbiddenTestSetNameCharacter(std::u16string_view name) {
  return name.find_first_of(std::u16string_view(kForbiddenTestSetNameCharacters)) != std::u16string_view::npos;
}
