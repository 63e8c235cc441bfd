#pragma once
// VARIANT values in a message: every type an automation interface can
// carry (integers, floating point, BSTR, DATE, CURRENCY, nested VARIANTs,
// SAFEARRAYs of them and interface pointers). Interface pointers go through
// the connection's InterfaceCodec, which turns them into object ids and
// back into proxies.
#include "platform/automation/dispatch.h"
#include "platform/remoting/message.h"

namespace qv::remoting {

class InterfaceCodec {
 public:
  // Writes a reference to itf (may be null), passed as iid.
  virtual void WriteInterface(MessageWriter& out, IUnknown* itf, const IID& iid) = 0;
  // Reads one reference; *itf gets one reference of its own (or null).
  virtual bool ReadInterface(MessageReader& in, const IID& iid, IUnknown** itf) = 0;

 protected:
  ~InterfaceCodec() = default;
};

// Arrays nest through VT_VARIANT elements; deeper values are refused.
constexpr int kMaxValueDepth = 8;

// Writes the value; a VT_BYREF value is written as the value it points at
// (the reader gets the plain type). E_INVALIDARG (nothing usable written)
// for a type that cannot cross.
HRESULT WriteValue(MessageWriter& out, const VARIANT& value, InterfaceCodec& itfs);
// Reads a value into *value (initialised by the caller, overwritten without
// clearing). On failure *value is VT_EMPTY and whatever was read is freed.
bool ReadValue(MessageReader& in, VARIANT* value, InterfaceCodec& itfs);

// How many bytes a value of the type takes in a VARIANT (0 for a type
// that is not a value: VT_EMPTY, VT_VARIANT, ...).
std::size_t PayloadSize(VARTYPE vt);

// Puts the callee's new value into the caller's by-reference argument,
// freeing what it held before, as an in-process callee would have. fresh is
// taken over (left VT_EMPTY) on success; false when its type does not fit.
bool StoreByRef(const VARIANT& arg, VARIANT& fresh);

}  // namespace qv::remoting
