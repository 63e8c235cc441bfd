#pragma once
// Reading what a facet or step factory's AddItem is given: a value, or an
// array of one or two variants (the first the main text, the second a
// number: a facet's component, a step's position).
#include <optional>

#include "client/core/text/cbstr.h"
#include "platform/automation/variant.h"

namespace component_items {

// The value given, a by-reference variant followed.
const VARIANT& GivenData(const VARIANT& data);

// The owner id a factory is bound with: a number as it is, else the id of
// the key text (-1 when it is no key).
LONG OwnerIdOfKey(const VARIANT& ownerKey);

struct AddItemData {
  CBstr text;
  std::optional<LONG> number;
};

// The text and number of the data. An array of variants with other than
// one or two elements sets wrongSize and reads nothing; a second element
// that is no number is E_INVALIDARG.
HRESULT ReadAddItemData(const VARIANT& data, AddItemData& read, bool& wrongSize);

}  // namespace component_items
