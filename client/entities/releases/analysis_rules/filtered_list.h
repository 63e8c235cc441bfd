#pragma once
// A factory's list of the entities whose columns hold the given
// conditions, through the factory's own filter object, and the first item
// of such a list.
#include <initializer_list>
#include <utility>

#include "client/idl/list.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

namespace analysis {

using Condition = std::pair<const char16_t*, const char16_t*>;

HRESULT FilteredList(IDispatch* factory, std::initializer_list<Condition> conditions, IList** list);
// The list's first item; 1023 "Node not found." for an empty list, rather
// than reading past its end.
HRESULT FirstItem(IList* list, IDispatch** item);

}  // namespace analysis
