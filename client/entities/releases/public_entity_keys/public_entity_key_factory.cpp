/*
 * Installs and removes the factory class by name; both calls must use the same name.
 */
#include "client/entities/releases/public_entity_keys/public_entity_key_factory.h"

void RegisterPublicEntityKeyFactory() { InstallKeyedFactory<CPublicEntityKeyFactory>(u"CPublicEntityKeyFactory"); }

void UnregisterPublicEntityKeyFactory() { RemoveKeyedFactory(u"CPublicEntityKeyFactory"); }
