#pragma once
// How a field's value reads as text in a data provider: objects by what
// they are (a tree node, a list, a test), anything else converted the
// standard way.
#include <string>

#include "platform/automation/variant.h"

namespace qv::flatapi {

// A tree node gives its Path in the long form and its Name otherwise; a
// list its items joined by ";" (integers in decimal, tree nodes by NodeID
// in the long form and by Name otherwise, other items nothing between the
// separators); a test its Name; any other object (a null one too) an empty
// text. Empty and null give an empty text. Failures of the object's reads
// raise AutomationError.
std::string ValueToText(const VARIANT& value, bool longForm);

}  // namespace qv::flatapi
