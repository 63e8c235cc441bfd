#pragma once
// The text a commit gives a list of user groups: one record whose entries
// are named by the group's 1-based position ("1", "2", ...) and hold the
// group's name; empty when the list, or one of its groups, cannot be read.
#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"

namespace qv::customization {

CBstr GroupListText(IList* groups);

}  // namespace qv::customization
