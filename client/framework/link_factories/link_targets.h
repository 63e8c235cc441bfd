#pragma once
// What the link and trace factories read of the objects a caller hands
// them: an entity's id, and whether an object is an entity of a type (a
// requirement, told by its framework face's object type; a defect, told by
// its own face).
#include <vector>

#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"
#include "platform/automation/variant.h"

// The id of an object that answers IBaseField, as a number. 5100
// ("Invalid object has been passed.") is the caller's to raise for an
// object without IBaseField: E_NOINTERFACE then; the failure of reading
// the id is returned.
HRESULT EntityIdOf(IUnknown* object, LONG& id);

// Whether the object is an entity of the type (its _IBaseFieldInternal2
// ObjectType).
bool IsEntityOfType(IUnknown* object, LONG typeCode);

// Whether the object is a defect: it answers the defect's own face (IBug).
// An entity of another class that only says type 2 is no defect.
bool IsDefect(IUnknown* object);

// The object a VARIANT holds (by value or by reference); null for others.
IUnknown* ObjectIn(const VARIANT& value);

// The VARIANT a by-reference VARIANT points at; any other as it is.
inline const VARIANT& Referred(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}
