/*
 * Reads the number that follows the first "ID" and one separator: "ID=42" gives 42, while a text
 * ending right after "ID" gives none.
 */
#include "client/entities/business_components/component_parameters/owner_keyed_event.h"

#include "client/core/text/value_text.h"

namespace component_items {

std::optional<LONG> OwnerIdOfKeyedEvent(const CBstr& text) {
  const std::u16string_view view = text.View();
  const std::size_t at = view.find(u"ID");
  if (at == std::u16string_view::npos || at + 3 > view.size()) return std::nullopt;
  return StrToLong(view.substr(at + 3));
}

}  // namespace component_items
