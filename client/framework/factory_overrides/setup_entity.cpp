/*
 * Gives an entity its default subtype, passing the factory's owner id along when its dynamic type
 * is an owned one.
 */
#include "client/framework/factory_overrides/setup_entity.h"

#include "client/core/entities/entity_key.h"
#include "client/framework/key_entities/owned_entity.h"

HRESULT SetupEntity(CBaseFactory& factory, CQvBaseField& entity, const CRemApiLinkXPtr& link) {
  // Taken before the owner key is read and held until the entity is set up.
  const CBaseFactory::ScopedLock guard(&factory);
  auto* owned = dynamic_cast<CQvBaseOwnedField*>(&entity);
  if (!owned) return entity.InitDefaultSubtype();
  CBstr owner;
  factory.GetOwnerKeyText(owner);
  return owned->InitDefaultSubtype(CExtensibleID::GetIdFromText(owner), link);
}
