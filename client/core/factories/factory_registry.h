#pragma once
// How the server link creates a factory object of a class: the entity
// framework registers one creator per factory class ("CBugFactory",
// "QvBaseDependentFactoryStub", ...). A creator makes a new, unbound
// factory; for a generic factory it is handed the entity type's record.
#include <functional>
#include <string_view>

#include "client/core/factories/object_type_table.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"

// Answers a new reference to the factory (which must answer IDispatch and
// IBaseFactory3), or a failure and null.
using FactoryCreator = std::function<HRESULT(const EntityTypeInfo* record, IUnknown** factory)>;

// Replaces the creator of a class; an empty creator removes it.
void RegisterFactoryCreator(std::u16string_view factoryClass, FactoryCreator creator);
// REGDB_E_CLASSNOTREG when no creator is registered for the class.
HRESULT CreateFactoryObject(std::u16string_view factoryClass, const EntityTypeInfo* record, IUnknown** factory);

// Gives a new factory made by a creator the type code and table of an
// entity type that an extension defines, in place of its own, before it is
// bound to a project. The entity framework installs it with its factory
// classes; an empty setter removes it.
using FactoryFieldTypeSetter = std::function<HRESULT(IUnknown* factory, const EntityTypeInfo* fieldType)>;
void RegisterFactoryFieldTypeSetter(FactoryFieldTypeSetter setter);
// E_POINTER for a null factory or type; REGDB_E_CLASSNOTREG when no setter
// is installed.
HRESULT SetFactoryFieldType(IUnknown* factory, const EntityTypeInfo* fieldType);
