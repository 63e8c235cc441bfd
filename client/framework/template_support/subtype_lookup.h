#pragma once
// A factory's subtype by its ID: first among the subtypes the factory has
// loaded (ISupportEntitySubtypes::get_Subtypes keeps them), else from the
// project's subtype information. The body behind GetSubtype of every
// factory class that answers ISupportEntitySubtypes.
//
// Neither takes the factory's lock: the caller hands in the list it holds
// (a counted reference it took under its own lock), which the look-up
// only reads.
#include "client/core/text/cbstr.h"
#include "client/framework/factory/base_factory.h"
#include "platform/automation/bstr.h"
#include "platform/automation/dispatch.h"

// The first subtype of the list whose ID equals the ID in any case; the
// result (set to null by the caller) holds it with one reference, and is
// left untouched when the list is null or no subtype has the ID. Items
// that are no subtype objects are passed over.
void FindCachedSubtype(IList* subtypes, const CBstr& id, IDispatch** subtype);

// E_POINTER for a null result; otherwise the result is null unless found.
// E_FAIL while the factory has no link context or project. A subtype found
// in the loaded list is S_OK; else the project's answer (its error 5100
// when the table has no such subtype).
HRESULT FactoryGetSubtype(CBaseFactory& factory, IList* loadedSubtypes, BSTR subtypeId, IDispatch** ppVal);
