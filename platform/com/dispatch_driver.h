#pragma once
// The client side of late binding: calling a member of any IDispatch by
// name (or by dispatch id) with positional and named arguments. Arguments
// are given in natural order (first argument first) and are not taken
// over: the driver copies the VARIANT structures shallowly, so a
// by-reference argument lets the callee write into the caller's variable.
#include <span>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace qv::com {

struct NamedArgument {
  std::u16string_view name;
  VARIANT value;
};

// What a failed call reported. For DISP_E_EXCEPTION, scode is the member's
// own failure and the texts come from its EXCEPINFO; for DISP_E_TYPEMISMATCH
// and DISP_E_PARAMNOTFOUND, arg_error is the rgvarg index of the argument.
struct DispatchError {
  HRESULT scode = S_OK;
  std::u16string source;
  std::u16string description;
  std::u16string help_file;
  DWORD help_context = 0;
  UINT arg_error = 0;
};

// DISP_E_UNKNOWNNAME when the object does not know the name.
HRESULT GetDispId(IDispatch* object, std::u16string_view name, DISPID* id);

// result may be null; error, when given, is filled on failure.
HRESULT InvokeById(IDispatch* object, DISPID id, WORD flags, std::span<const VARIANT> args, VARIANT* result,
                   DispatchError* error = nullptr);
HRESULT InvokeByName(IDispatch* object, std::u16string_view member, WORD flags, std::span<const VARIANT> args,
                     std::span<const NamedArgument> named, VARIANT* result, DispatchError* error = nullptr);

// The common forms. index holds the arguments of a parameterised property.
HRESULT GetProperty(IDispatch* object, std::u16string_view name, VARIANT* result,
                    std::span<const VARIANT> index = {}, DispatchError* error = nullptr);
HRESULT PutProperty(IDispatch* object, std::u16string_view name, const VARIANT& value,
                    std::span<const VARIANT> index = {}, DispatchError* error = nullptr);
HRESULT PutPropertyRef(IDispatch* object, std::u16string_view name, const VARIANT& value,
                       std::span<const VARIANT> index = {}, DispatchError* error = nullptr);
HRESULT CallMethod(IDispatch* object, std::u16string_view name, std::span<const VARIANT> args, VARIANT* result,
                   std::span<const NamedArgument> named = {}, DispatchError* error = nullptr);

}  // namespace qv::com
