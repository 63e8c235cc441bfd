#include "client/framework/factory_overrides/fetch_request_keys.h"

#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/module/module_settings.h"

namespace {

void AddOwnedKeys(const CBstr& ownerKey, CFrec& request) {
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(ownerKey);
  if (!key) return;
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaselineId());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
  if (key->GetId() != -1) request.AddLong(u"OWNER_ID", key->GetId());
}

}  // namespace

void AddFetchRequestKeys(KeyTemplate keys, const CBstr& ownerKey, LONG ownerTypeCode, CFrec& request) {
  switch (keys) {
    case KeyTemplate::kSimpleKey:
      return;
    case KeyTemplate::kDependent:
      if (CExtensibleID::GetIdFromText(ownerKey) != -1) {
        // The server keeps a dependent row's owner type as the owner's
        // table, as the row's create sent it; a type nobody registered has
        // no table to name and the server is asked by the id alone.
        const IObjectTypeTable* types = ObjectTypeTable();
        const EntityTypeInfo* owner = types ? types->FindByNumber(ownerTypeCode) : nullptr;
        if (owner && !owner->tableName.IsEmpty()) request.Add(u"OWNER_TYPE", owner->tableName);
      }
      AddOwnedKeys(ownerKey, request);
      return;
    case KeyTemplate::kOwned:
    case KeyTemplate::kChild:
    case KeyTemplate::kTree:
      AddOwnedKeys(ownerKey, request);
      return;
  }
}

LONG SimpleKeyFetchRange(const EntityTypeInfo* record) {
  return record ? record->fetchChunkSize : qv::core::Settings().fetchRange;
}
