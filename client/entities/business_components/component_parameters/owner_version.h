#pragma once
// The version an owner's list is read in: the children of a component or
// facet of a baseline, or of one of its versions, are the ones it had then.
#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"

namespace component_items {

// Adds BASELINE_ID for an owner key of a baseline, VERSION_NUMBER for a
// key of a version; nothing for any other key.
void AddOwnerVersion(CFrec& request, const CBstr& ownerKeyText);

}  // namespace component_items
