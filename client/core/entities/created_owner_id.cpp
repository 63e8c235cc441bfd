/*
 * Turns a text into a numeric id, trying it first as a full entity key and then as bare decimal
 * digits.
 */
#include "client/core/entities/created_owner_id.h"

#include <string_view>

#include "client/core/entities/entity_key.h"

LONG CreatedOwnerIdOfText(const CBstr& text) {
  const LONG fromKey = CExtensibleID::GetIdFromText(text);
  if (fromKey != -1) return fromKey;
  const std::u16string_view digits = text.View();
  // Nine digits reach at most 999999999, so the sum below cannot overflow a LONG.
  if (digits.empty() || digits.find_first_not_of(u"0123456789") != std::u16string_view::npos || digits.size() > 9) {
    return -1;
  }
  LONG id = 0;
  for (const char16_t digit : digits) id = id * 10 + (digit - u'0');
  return id;
}
