#pragma once
// The automation object of an execution condition: the entity faces with
// ICondition as its own face.
#include "client/framework/automation_wrappers/simple_key_field.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/test_lab.h"

inline constexpr CLSID kConditionClsid = EntityClasses::Condition.clsid;

class CCondition : public CQvSimpleKeyField<CCondition, CQvBaseField, ICondition, &kConditionClsid> {};
