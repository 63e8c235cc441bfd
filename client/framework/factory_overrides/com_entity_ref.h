#pragma once
// The entity reference of an entity that lives inside a COM object of its
// own (the automation object and the entity are one object): the
// reference points at the entity part and keeps the object alive through
// its controlling IUnknown, which the last reference lets go.
#include <memory>

#include "client/framework/entity_object/qv_base_field.h"
#include "platform/automation/unknown.h"

// Takes one reference on controlling for the returned pointer's life. A
// null object or entity gives an empty pointer and takes nothing; when the
// reference cannot be made (no memory) the object's reference is given
// back before std::bad_alloc leaves.
std::shared_ptr<CQvBaseField> MakeComEntityRef(IUnknown* controlling, CQvBaseField* entity);
