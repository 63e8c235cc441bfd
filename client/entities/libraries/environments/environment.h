#pragma once
// The server's named environments (table ENVIRONMENTS, key ENV_ID): a
// simple-key entity that creates a new environment with its name alone,
// its automation object (IOrvalisEnvironment, no members of its own: the
// name is the field ENV_NAME) and the factory the connection hands out
// (COrvalisEnvironmentFactory).
#include <vector>

#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/libraries.h"

class CQvBaseOrvalisEnvironment final : public CQvBaseSimpleKeyField {
 public:
  using CQvBaseSimpleKeyField::CQvBaseSimpleKeyField;
  // ENV_NAME and nothing else.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
};

inline constexpr CLSID kOrvalisEnvironmentClsid = EntityClasses::OrvalisEnvironment.clsid;

class COrvalisEnvironment : public CQvSimpleKeyField<COrvalisEnvironment, CQvBaseField, IOrvalisEnvironment,
                                                     &kOrvalisEnvironmentClsid> {};

class COrvalisEnvironmentFactory
    : public CKeyedFactory<IOrvalisEnvironmentFactory, CQvBaseOrvalisEnvironment, COrvalisEnvironment> {
 protected:
  using CKeyedFactory::CKeyedFactory;
};

// Makes the class's objects in place of the template's; Unregister gives
// the row back to the template.
void RegisterEnvironmentFactory();
void UnregisterEnvironmentFactory();
