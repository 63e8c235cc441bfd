#pragma once
// Late-bound calls on the objects of areas reached only through IDispatch
// (the customization). A member that raised an exception answers with its
// own failure rather than DISP_E_EXCEPTION, so that the caller reports
// what went wrong.
#include <span>
#include <string_view>

#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

// The object a member (method or property) gives; E_NOINTERFACE when it
// gives something else.
HRESULT LateObject(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args, IDispatch** result);
// A method whose result is not needed.
HRESULT LateCall(IDispatch* object, std::u16string_view member, std::span<const VARIANT> args = {});
HRESULT LatePut(IDispatch* object, std::u16string_view property, const VARIANT& value);
