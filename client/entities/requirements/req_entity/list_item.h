// The object at a position of an automation list, for the requirement
// factory's walks over the customization's type and field lists.
#pragma once

#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"

namespace qv::requirements {

// The item of a list at a position as an object; null when it is none.
CComPtr<IDispatch> ObjectAt(IList* list, LONG index);

}  // namespace qv::requirements
