#pragma once
// CPublicEntityKeyFactory: the factory of public entity keys
// (PUBLIC_ENTITY_KEYS, 91), the connection's and each analysis item's or
// dashboard page's own; a new key takes the owner's id and table.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/public_entity_keys/public_entity_key.h"

class CPublicEntityKeyFactory : public CKeyedFactory<IBaseFactoryEx, CQvPublicEntityKeyBase, CPublicEntityKey> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

void RegisterPublicEntityKeyFactory();
void UnregisterPublicEntityKeyFactory();
