// The filter object of an asset factory, for the relations' cross filters.
#pragma once

#include "client/idl/filter.h"
#include "client/idl/zeph.h"
#include "platform/com/com_ptr.h"

namespace qv::assets {

// The filter of a factory as IQvFilter2; E_UNEXPECTED when it has none.
HRESULT FilterOf(IDispatch* factory, CComPtr<IQvFilter2>& filter);

}  // namespace qv::assets
