#pragma once
// The bridge from late binding to a real C++ member. The dispatch runtime
// converts every argument into a "slot" (a VARIANT of exactly the
// parameter's type, or zeroed for an [out]); a thunk, instantiated once per
// member from the member's own signature, takes each parameter from its
// slot and makes the call. A parameter type that late binding cannot carry
// fails to compile here, and because the generated interface declares its
// members pure virtual, a class whose members do not match the IDL does not
// compile either.
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/automation/dispatch.h"
#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"

namespace qv::com {

using DispatchThunk = HRESULT (*)(void* self, VARIANT* slots);

namespace thunk_detail {

template <class T>
constexpr bool kIsInterface = std::is_base_of_v<IUnknown, T>;

// The slot member that holds a value of type T. Types share members where
// the platform types coincide (LONG, INT, BOOL and SCODE are one type;
// double and DATE; SHORT and VARIANT_BOOL; ULONG, UINT and DWORD).
template <class T>
T& Ref(VARIANT& v) {
  if constexpr (std::is_same_v<T, LONG>) return v.lVal;
  else if constexpr (std::is_same_v<T, SHORT>) return v.iVal;
  else if constexpr (std::is_same_v<T, USHORT>) return v.uiVal;
  else if constexpr (std::is_same_v<T, ULONG>) return v.ulVal;
  else if constexpr (std::is_same_v<T, BYTE>) return v.bVal;
  else if constexpr (std::is_same_v<T, CHAR>) return v.cVal;
  else if constexpr (std::is_same_v<T, LONGLONG>) return v.llVal;
  else if constexpr (std::is_same_v<T, ULONGLONG>) return v.ullVal;
  else if constexpr (std::is_same_v<T, float>) return v.fltVal;
  else if constexpr (std::is_same_v<T, double>) return v.dblVal;
  else if constexpr (std::is_same_v<T, CY>) return v.cyVal;
  else if constexpr (std::is_same_v<T, BSTR>) return v.bstrVal;
  else if constexpr (std::is_same_v<T, SAFEARRAY*>) return v.parray;
  else if constexpr (std::is_same_v<T, IUnknown*>) return v.punkVal;
  else if constexpr (std::is_same_v<T, IDispatch*>) return v.pdispVal;
  else static_assert(sizeof(T) == 0, "this parameter type cannot be used in a dispatch interface");
}

template <class T>
constexpr bool kIsValue =
    std::is_same_v<T, LONG> || std::is_same_v<T, SHORT> || std::is_same_v<T, USHORT> || std::is_same_v<T, ULONG> ||
    std::is_same_v<T, BYTE> || std::is_same_v<T, CHAR> || std::is_same_v<T, LONGLONG> ||
    std::is_same_v<T, ULONGLONG> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
    std::is_same_v<T, CY> || std::is_same_v<T, BSTR> || std::is_same_v<T, SAFEARRAY*>;

// The slot of an interface pointer holds it as IDispatch* or IUnknown*.
template <class I>
using InterfaceSlot = std::conditional_t<std::is_base_of_v<IDispatch, I>, IDispatch*, IUnknown*>;

// One parameter: Get() gives what the member receives, Store() puts what an
// [out] received back into the slot.
template <class T>
struct Arg {
  explicit Arg(VARIANT& s) : slot(s) {}
  VARIANT& slot;

  T Get() {
    if constexpr (std::is_same_v<T, VARIANT>) {
      return slot;  // a shallow copy: the slot keeps ownership
    } else if constexpr (std::is_same_v<T, VARIANT*>) {
      return &slot;
    } else if constexpr (std::is_enum_v<T>) {
      return static_cast<T>(slot.lVal);
    } else if constexpr (kIsValue<T>) {
      return Ref<T>(slot);
    } else if constexpr (std::is_pointer_v<T> && kIsInterface<std::remove_pointer_t<T>>) {
      using I = std::remove_pointer_t<T>;
      return static_cast<I*>(Ref<InterfaceSlot<I>>(slot));
    } else if constexpr (std::is_pointer_v<T> && kIsValue<std::remove_pointer_t<T>>) {
      return &Ref<std::remove_pointer_t<T>>(slot);
    } else {
      static_assert(sizeof(T) == 0, "this parameter type cannot be used in a dispatch interface");
    }
  }
  void Store() {}
};

// An [out] interface pointer of a specific interface, and an [out] enum,
// need a variable of their own type; it starts from the slot so that
// [in, out] parameters see the caller's value.
template <class I>
  requires kIsInterface<I>
struct Arg<I**> {
  explicit Arg(VARIANT& s) : slot(s), local(static_cast<I*>(Ref<InterfaceSlot<I>>(s))) {}
  VARIANT& slot;
  I* local;
  I** Get() { return &local; }
  void Store() { Ref<InterfaceSlot<I>>(slot) = local; }
};

template <class E>
  requires std::is_enum_v<E>
struct Arg<E*> {
  explicit Arg(VARIANT& s) : slot(s), local(static_cast<E>(s.lVal)) {}
  VARIANT& slot;
  E local;
  E* Get() { return &local; }
  void Store() { slot.lVal = static_cast<LONG>(local); }
};

template <class I, class... A, std::size_t... N>
HRESULT Call(HRESULT (I::*member)(A...), void* self, VARIANT* slots, std::index_sequence<N...>) {
  std::tuple<Arg<A>...> args{Arg<A>(slots[N])...};
  const HRESULT hr = (static_cast<I*>(self)->*member)(std::get<N>(args).Get()...);
  (std::get<N>(args).Store(), ...);
  return hr;
}

template <class I, class... A>
HRESULT Call(HRESULT (I::*member)(A...), void* self, VARIANT* slots) {
  return Call(member, self, slots, std::index_sequence_for<A...>{});
}

}  // namespace thunk_detail

// self points at the interface that declares Member.
template <auto Member>
HRESULT Thunk(void* self, VARIANT* slots) {
  return thunk_detail::Call(Member, self, slots);
}

}  // namespace qv::com
