/*
 * Parses an owner's key and adds at most one version field to a request. The baseline is tried
 * first; a null parse result matches neither cast, so the request stays unchanged.
 */
#include "client/entities/business_components/component_parameters/owner_version.h"

#include <memory>

#include "client/core/entities/entity_key.h"

namespace component_items {

void AddOwnerVersion(CFrec& request, const CBstr& ownerKeyText) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKeyText);
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
}

}  // namespace component_items
