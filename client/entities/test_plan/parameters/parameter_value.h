#pragma once
// The automation object of a parameter value: the entity faces with
// IParameterValue as its own face. Parameter values carry no extensions.
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_parameters.h"

inline constexpr CLSID kParameterValueClsid = EntityClasses::ParameterValue.clsid;

class CParameterValue
    : public CQvSimpleKeyField<CParameterValue, CQvBaseField, IParameterValue, &kParameterValueClsid> {};
