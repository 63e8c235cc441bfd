#pragma once
// How a list hands an item its place among the list's ids
// (_IBaseField::_SetNeighborhood_): the ids travel by reference in a
// VARIANT, as a std::vector<VARIANT>*, so that a long list is not copied for
// every item it hands out; the entity reads only its page of it.
#include <vector>

#include "platform/automation/variant.h"

// The argument pointing at ids, which must outlive the call.
VARIANT NeighborhoodArgument(const std::vector<VARIANT>& ids);
// The ids an argument points at; null when it is not by reference or
// points nowhere.
const std::vector<VARIANT>* ReadNeighborhoodArgument(const VARIANT& value);
