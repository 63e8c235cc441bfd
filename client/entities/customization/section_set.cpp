/*
 * Looks a name up by going through the list, ignoring letter case; an empty set contains nothing.
 */
#include "client/entities/customization/section_set.h"

#include "platform/text/case.h"

namespace qv::customization {

bool SectionNameSet::Contains(std::u16string_view name) const {
  for (const std::u16string_view entry : names) {
    if (qv::text::CompareNoCase(entry, name) == 0) return true;
  }
  return false;
}

}  // namespace qv::customization
