#pragma once
// The list of library information objects that the library sharing
// operations answer: a list of VARIANTs exposed as IList, made empty and
// filled in order, each item a VT_DISPATCH holding an ILibraryInfo.
#include "client/idl/libraries.h"
#include "client/idl/list.h"

namespace LibraryInfoList {

// A new empty list.
HRESULT Create(IList** list);
// Appends the object; E_POINTER for a null list or object.
HRESULT Append(IList* list, ILibraryInfo* info);

}  // namespace LibraryInfoList
