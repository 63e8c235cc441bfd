#pragma once
// What the factory classes built on the keyed factory templates do
// differently, as data: the key template a class is built on (which owner
// entries its requests carry), the column its lists are sorted by, and
// which of the shared override bodies it takes. A class without a row
// keeps the factory template's own behaviour.
#include <string_view>

#include "platform/automation/types.h"

enum class KeyTemplate : unsigned char {
  kSimpleKey,  // no owner
  kOwned,      // OWNER_ID, and the owner's version or baseline
  kChild,      // owned, lists sorted by the name column
  kTree,       // a child template whose items have children
  kDependent,  // owned, the owner may be of several types: OWNER_TYPE too
};

// The shared bodies a class takes (the letters of the rows).
enum OverrideOperation : char16_t {
  kWrapsItems = u'W',
  kMakesEntities = u'E',
  kOrdersByName = u'N',
  kSetsEntitiesUp = u'S',
  kFetchesByKey = u'G',
  kDeletesByKey = u'D',
  kGuardsListCache = u'P',
  kGuardsRemoval = u'R',
};

struct OverrideClass {
  std::u16string_view name;  // "CResultFactory"
  KeyTemplate keys;
  // The column the lists of a child or tree class are sorted by; empty:
  // none.
  std::u16string_view nameOrder;
  std::u16string_view operations;

  constexpr bool Has(OverrideOperation operation) const { return operations.find(operation) != std::u16string_view::npos; }
  // Owned, child, tree and dependent classes name their owner.
  constexpr bool IsOwned() const { return keys != KeyTemplate::kSimpleKey; }
};

// Null for a class without a row.
const OverrideClass* FindOverrideClass(std::u16string_view factoryClass);
