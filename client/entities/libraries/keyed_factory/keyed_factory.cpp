/*
 * Clears a factory class's object maker; an unknown name changes nothing.
 */
#include "client/entities/libraries/keyed_factory/keyed_factory.h"

void RemoveKeyedFactory(std::u16string_view className) {
  if (const FactoryClass* row = FindFactoryClass(className)) SetFactoryObjectMaker(*row, nullptr);
}
