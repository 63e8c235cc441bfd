#pragma once
// Late binding as the flat API drives the object model: every call names
// its member as a text, resolved on every call (name to dispatch id, then
// the invocation), with no cache of ids. Arguments are in the member's own
// order. A failed call raises AutomationError with the description the
// object reported, else the system's text of the code.
#include <initializer_list>
#include <span>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

// A property read; `index` holds the arguments of an indexed property.
Variant GetProperty(IDispatch* object, std::u16string_view name, std::initializer_list<Variant> index = {});
// A property write (the value last), indexed when `index` is given.
void PutProperty(IDispatch* object, std::u16string_view name, const Variant& value,
                 std::initializer_list<Variant> index = {});
// A property set to an object by reference (the callee keeps the object,
// not a copy of its value).
void PutPropertyRef(IDispatch* object, std::u16string_view name, const Variant& value);
Variant CallMethod(IDispatch* object, std::u16string_view name, std::initializer_list<Variant> args = {});
// Any call kind, with arguments the callee may write to (by reference).
Variant Invoke(IDispatch* object, std::u16string_view name, WORD flags, std::span<const VARIANT> args);

// The object a read answers; raises when it is not one (or is null).
Variant GetObjectProperty(IDispatch* object, std::u16string_view name, std::initializer_list<Variant> index = {});

}  // namespace qv::flatapi
