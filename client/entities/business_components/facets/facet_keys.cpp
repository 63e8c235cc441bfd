/*
 * Builds a related item's key by parsing the own key and replacing only its id and table, so its
 * remaining parts carry over.
 */
#include "client/entities/business_components/facets/facet_keys.h"

#include <memory>

#include "client/core/entities/entity_key.h"

VARIANT RelatedKey(const CBstr& ownKey, const CBstr& table, LONG id) {
  VARIANT key;
  VariantInit(&key);
  const std::unique_ptr<CExtensibleID> parsed = CExtensibleID::Parse(ownKey);
  if (!parsed) {
    key.vt = VT_I4;
    key.lVal = id;
    return key;
  }
  parsed->SetId(id);
  parsed->SetType(table);
  parsed->ToString().CopyToVariant(&key);
  return key;
}
