#pragma once
// The shapes many legacy calls share, over the member they call: a list
// made by a caller's statement, a move along it, a field's size.
#include <cstdint>

#include "flatapi/legacy_calls/forwarder.h"

namespace qv::flatapi::legacy_calls {

using ListMaker = HRESULT (IRemApiLink::*)(BSTR, LONG*, LONG*);
using ListMove1 = HRESULT (IRemApiLink::*)(LONG, LONG*, LONG*);
using ListMove2 = HRESULT (IRemApiLink::*)(LONG, LONG*, LONG*, LONG*);
using FieldSizer = HRESULT (IRemApiLink::*)(BSTR, LONG*, LONG*);

// The statement is the host's own query, passed on as given: the server
// decides what it may run.
int32_t MakeList(ListMaker member, const char* sql, int32_t* list_size);
int32_t MoveInList(ListMove1 member, int32_t direction, int32_t* key);
int32_t MoveInList(ListMove2 member, int32_t direction, int32_t* first, int32_t* second);
int32_t FieldSize(FieldSizer member, const char* field_name, int32_t* field_size);

}  // namespace qv::flatapi::legacy_calls
