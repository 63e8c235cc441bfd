#pragma once
// Property reads of objects the metadata reaches only by their dispatch
// face (factories, tree managers, customization lists).
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"

namespace qv::fields {

// The object a property answers, with an optional 32-bit index argument;
// S_FALSE and no object when the property answers none.
HRESULT GetObjectProperty(IDispatch* object, const OLECHAR* name, IDispatch** value, const LONG* index = nullptr);

}  // namespace qv::fields
