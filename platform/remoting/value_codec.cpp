/*
 * Turns VARIANTs into message bytes and back. A value crosses as a 16-bit type tag followed by its
 * payload; arrays go element by element, and an element that is itself a VARIANT comes back to the
 * value functions one depth level further down. Writer and reader must agree on the order and
 * width of each field, so a change on one side needs its mirror on the other. Interface pointers
 * are left to the InterfaceCodec handed through the calls. StoreByRef then moves a fresh value
 * into the variable that a by-reference argument points at.
 */
#include "platform/remoting/value_codec.h"

#include <cstring>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/safearray.h"

namespace qv::remoting {
namespace {

// The size of a scalar of the type, 0 for a type that is not one.
std::size_t ScalarSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: return 8;
    default: return 0;
  }
}

// What one element of an array of the type takes in memory, 0 for a type
// that cannot be an element.
std::size_t ElementSize(VARTYPE vt) {
  if (const std::size_t size = ScalarSize(vt)) return size;
  switch (vt) {
    case VT_BSTR: return sizeof(BSTR);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(IUnknown*);
    default: return 0;
  }
}

bool IsElementType(VARTYPE vt) { return ElementSize(vt) != 0; }

// A null BSTR is written apart from an empty one, so the difference survives the crossing. The
// length comes from SysStringLen, so a nul inside the string does not end it.
void WriteBstr(MessageWriter& out, BSTR s) {
  if (!s) return out.NullText();
  out.Text(s, SysStringLen(s));
}

bool ReadBstr(MessageReader& in, BSTR* out) {
  std::u16string text;
  bool is_null = false;
  if (!in.Text(&text, &is_null)) return false;
  if (is_null) {
    *out = nullptr;
    return true;
  }
  // The string's copy as a BSTR, with its length before it and a nul after.
  if (!in.Charge(1, text.size() * sizeof(char16_t) + sizeof(std::uint32_t) + sizeof(char16_t))) return false;
  *out = AllocBstr(text);
  return *out != nullptr;
}

// Declared ahead because values and array elements call each other. depth counts the nesting from
// 0 at the public functions.
HRESULT WriteValueAt(MessageWriter& out, const VARIANT& value, InterfaceCodec& itfs, int depth);
bool ReadValueAt(MessageReader& in, VARIANT* value, InterfaceCodec& itfs, int depth);

// One element of an array, laid out as the array keeps it.
HRESULT WriteElement(MessageWriter& out, VARTYPE vt, const void* elem, InterfaceCodec& itfs, int depth) {
  if (const std::size_t size = ScalarSize(vt)) {
    out.Raw(elem, size);
    return S_OK;
  }
  switch (vt) {
    case VT_BSTR: WriteBstr(out, *static_cast<const BSTR*>(elem)); return S_OK;
    case VT_UNKNOWN: itfs.WriteInterface(out, *static_cast<IUnknown* const*>(elem), IID_IUnknown); return S_OK;
    case VT_DISPATCH:
      itfs.WriteInterface(out, *static_cast<IDispatch* const*>(elem), IID_IDispatch);
      return S_OK;
    // Only this case deepens the nesting: the elements of an outermost array are at depth 1, and a
    // value at depth 9 is refused.
    case VT_VARIANT: return WriteValueAt(out, *static_cast<const VARIANT*>(elem), itfs, depth + 1);
    default: return E_INVALIDARG;
  }
}

bool ReadElement(MessageReader& in, VARTYPE vt, void* elem, InterfaceCodec& itfs, int depth) {
  if (const std::size_t size = ScalarSize(vt)) return in.Raw(elem, size);
  switch (vt) {
    case VT_BSTR: return ReadBstr(in, static_cast<BSTR*>(elem));
    case VT_UNKNOWN: return itfs.ReadInterface(in, IID_IUnknown, static_cast<IUnknown**>(elem));
    case VT_DISPATCH: {
      // The codec hands back an IUnknown pointer for the interface asked for, so the cast relies
      // on it being the IDispatch one. The element is written only after a successful read.
      IUnknown* p = nullptr;
      if (!itfs.ReadInterface(in, IID_IDispatch, &p)) return false;
      *static_cast<IDispatch**>(elem) = static_cast<IDispatch*>(p);
      return true;
    }
    case VT_VARIANT: return ReadValueAt(in, static_cast<VARIANT*>(elem), itfs, depth + 1);
    default: return false;
  }
}

HRESULT WriteArray(MessageWriter& out, VARTYPE elem_vt, SAFEARRAY* sa, InterfaceCodec& itfs, int depth) {
  // A null array is a value of its own, one 0 byte. It is settled before the element type is
  // checked, here and in ReadArray alike.
  if (!sa) {
    out.U8(0);
    return S_OK;
  }
  if (!IsElementType(elem_vt)) return E_INVALIDARG;
  out.U8(1);
  const UINT dims = SafeArrayGetDim(sa);
  out.U16(static_cast<std::uint16_t>(dims));
  std::uint64_t total = 1;
  for (UINT d = 1; d <= dims; ++d) {
    LONG lo = 0, hi = 0;
    SafeArrayGetLBound(sa, d, &lo);
    SafeArrayGetUBound(sa, d, &hi);
    // Widened to 64 bits so that hi - lo cannot overflow. Bounds -2 and 3 give 6 elements; an
    // empty dimension with bounds 0 and -1 gives 0.
    const std::uint32_t count = static_cast<std::uint32_t>(static_cast<LONGLONG>(hi) - lo + 1);
    out.U32(count);
    out.I32(lo);
    total *= count;
  }
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(sa, &data))) return E_INVALIDARG;
  const UINT size = SafeArrayGetElemsize(sa);
  HRESULT hr = S_OK;
  // Elements go in memory order, whatever the number of dimensions. A failure ends the loop rather
  // than returning, so that the array is still released from its access lock below.
  for (std::uint64_t i = 0; i < total && SUCCEEDED(hr); ++i)
    hr = WriteElement(out, elem_vt, static_cast<const std::uint8_t*>(data) + i * size, itfs, depth);
  SafeArrayUnaccessData(sa);
  return hr;
}

bool ReadArray(MessageReader& in, VARTYPE elem_vt, SAFEARRAY** out, InterfaceCodec& itfs, int depth) {
  *out = nullptr;
  std::uint8_t present = 0;
  if (!in.U8(&present) || present > 1) return false;
  if (!present) return true;
  if (!IsElementType(elem_vt)) return false;
  std::uint16_t dims = 0;
  if (!in.U16(&dims) || dims == 0 || dims > 64) return false;
  std::vector<SAFEARRAYBOUND> bounds(dims);
  std::uint64_t total = 1;
  for (auto& b : bounds) {
    if (!in.U32(&b.cElements) || !in.I32(&b.lLbound)) return false;
    // The product is checked after every dimension, before the next 32-bit count multiplies it.
    // For VT_I4, counts of 10 and 20 ask for room for 40 bytes and then 800.
    total *= b.cElements;
    // Every element takes at least one byte of the body, so a count the
    // body cannot hold is refused before the array is made.
    if (!in.CanHold(total, ScalarSize(elem_vt) ? ScalarSize(elem_vt) : 1)) return false;
  }
  // What the array takes in memory is charged before it is made, against
  // the allowance of the whole message: arrays nested in arrays share it.
  if (!in.Charge(1, sizeof(SAFEARRAY) + dims * sizeof(SAFEARRAYBOUND)) || !in.Charge(total, ElementSize(elem_vt)))
    return false;
  SAFEARRAY* sa = SafeArrayCreate(elem_vt, dims, bounds.data());
  if (!sa) return false;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(sa, &data))) {
    SafeArrayDestroy(sa);
    return false;
  }
  const UINT size = SafeArrayGetElemsize(sa);
  // ReadElement can fail without touching its element. Destroying the half-filled array therefore
  // counts on SafeArrayCreate having zeroed the elements.
  bool ok = true;
  for (std::uint64_t i = 0; i < total && ok; ++i)
    ok = ReadElement(in, elem_vt, static_cast<std::uint8_t*>(data) + i * size, itfs, depth);
  SafeArrayUnaccessData(sa);
  if (!ok) {
    SafeArrayDestroy(sa);  // the elements read so far are freed with it
    return false;
  }
  *out = sa;
  return true;
}

HRESULT WriteValueAt(MessageWriter& out, const VARIANT& value, InterfaceCodec& itfs, int depth) {
  if (depth > kMaxValueDepth) return E_INVALIDARG;
  const bool byref = (value.vt & VT_BYREF) != 0;
  const VARTYPE vt = value.vt & ~VT_BYREF;
  if (byref && !value.byref) return E_INVALIDARG;
  // A VARIANT directly inside a VARIANT exists only by reference. The value pointed at is written
  // in its place, and the extra depth level ends a chain that leads back to itself.
  if (vt == VT_VARIANT) {
    if (!byref) return E_INVALIDARG;
    return WriteValueAt(out, *value.pvarVal, itfs, depth + 1);
  }
  // The tag goes out without VT_BYREF: a by-reference array of VT_I4, 0x6003, is written as
  // 0x2003.
  out.U16(vt);
  if (vt & VT_ARRAY) return WriteArray(out, vt & VT_TYPEMASK, byref ? *value.pparray : value.parray, itfs, depth);
  // The payload members share one address in the union, so that of llVal serves for each type.
  const void* payload = byref ? value.byref : static_cast<const void*>(&value.llVal);
  if (const std::size_t size = ScalarSize(vt)) {
    out.Raw(payload, size);
    return S_OK;
  }
  switch (vt) {
    case VT_EMPTY: case VT_NULL: return byref ? E_INVALIDARG : S_OK;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return WriteElement(out, vt, payload, itfs, depth);
    default: return E_INVALIDARG;
  }
}

bool ReadValueAt(MessageReader& in, VARIANT* value, InterfaceCodec& itfs, int depth) {
  VariantInit(value);
  if (depth > kMaxValueDepth) return false;
  std::uint16_t vt = 0;
  if (!in.U16(&vt)) return false;
  if (vt & VT_ARRAY) {
    // Only the array flag and a base type may be set. A tag with VT_BYREF is refused, as the
    // writer does not produce one.
    if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) != 0) return false;
    SAFEARRAY* sa = nullptr;
    if (!ReadArray(in, vt & VT_TYPEMASK, &sa, itfs, depth)) return false;
    value->parray = sa;
    value->vt = vt;
    return true;
  }
  if (const std::size_t size = ScalarSize(vt)) {
    // The type is set only once the payload is in, so a failed read leaves VT_EMPTY and nothing to
    // free.
    if (!in.Raw(&value->llVal, size)) return false;
    value->vt = vt;
    return true;
  }
  switch (vt) {
    case VT_EMPTY: case VT_NULL: value->vt = vt; return true;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH:
      if (!ReadElement(in, vt, &value->llVal, itfs, depth)) return false;
      value->vt = vt;
      return true;
    default: return false;
  }
}

}  // namespace

HRESULT WriteValue(MessageWriter& out, const VARIANT& value, InterfaceCodec& itfs) {
  return WriteValueAt(out, value, itfs, 0);
}

std::size_t PayloadSize(VARTYPE vt) {
  if (vt & VT_ARRAY) return sizeof(SAFEARRAY*);
  if (const std::size_t size = ScalarSize(vt)) return size;
  switch (vt) {
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: case VT_DISPATCH: return sizeof(IUnknown*);
    default: return 0;
  }
}

bool StoreByRef(const VARIANT& arg, VARIANT& fresh) {
  const VARTYPE target = arg.vt & ~VT_BYREF;
  if (target == VT_VARIANT) {
    // The old value is freed first, then fresh is moved by a plain copy. Resetting fresh leaves a
    // single owner of what it held.
    VariantClear(arg.pvarVal);
    *arg.pvarVal = fresh;
    VariantInit(&fresh);
    return true;
  }
  const std::size_t size = PayloadSize(target);
  // The types must match exactly, as nothing is converted: a VT_I4 result for a VT_I2 variable
  // returns false with both left as they were.
  if (fresh.vt != target || size == 0) return false;
  // The caller's bare payload is dressed up as a VARIANT so that VariantClear frees it by its
  // type, be it a string, an array or an interface.
  VARIANT old;
  VariantInit(&old);
  std::memcpy(&old.llVal, arg.byref, size);
  old.vt = target;
  VariantClear(&old);
  std::memcpy(arg.byref, &fresh.llVal, size);
  VariantInit(&fresh);
  return true;
}

bool ReadValue(MessageReader& in, VARIANT* value, InterfaceCodec& itfs) {
  if (ReadValueAt(in, value, itfs, 0)) return true;
  VariantInit(value);
  // Some refusals, such as an unknown tag or too deep a nesting, are decided here after the
  // reader's own calls succeeded, so the reader has to be told.
  in.Fail();
  return false;
}

}  // namespace qv::remoting
