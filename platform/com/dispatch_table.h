#pragma once
// The descriptor tables that the IDL generator writes, one per dispatch
// interface: for each member its dispatch id, kind, name, parameters and a
// thunk that calls the real C++ member. Only generated sources and the
// dispatch runtime include this file.
#include <atomic>
#include <mutex>

#include "platform/automation/dispatch.h"
#include "platform/com/dispatch_thunk.h"
#include "platform/com/type_info.h"

namespace qv::com {

// A [defaultvalue]: stored as the literal written in the IDL and converted
// to the parameter's type when a call leaves the parameter out.
struct DefaultValue {
  enum class Kind : BYTE { kNone, kInteger, kReal, kText };
  Kind kind = Kind::kNone;
  LONGLONG integer = 0;
  double real = 0;
  const char16_t* text = nullptr;

  static constexpr DefaultValue Integer(LONGLONG v) { return {Kind::kInteger, v, 0, nullptr}; }
  static constexpr DefaultValue Real(double v) { return {Kind::kReal, 0, v, nullptr}; }
  static constexpr DefaultValue Text(const char16_t* v) { return {Kind::kText, 0, 0, v}; }
};

struct ParamDesc {
  const char16_t* name;
  VARTYPE vt;         // VT_BYREF marks a pointer parameter; VT_VARIANT a VARIANT
  USHORT flags;       // PARAMFLAG_*
  const IID* iid;     // a specific interface to ask an argument for, else null
  DefaultValue def;
};

struct MemberDesc {
  DISPID id;
  INVOKEKIND kind;
  WORD flags;  // FUNCFLAG_*
  const char16_t* name;
  const ParamDesc* params;
  USHORT param_count;  // the [retval] included
  DispatchThunk thunk;
  const char16_t* doc;
};

struct DispatchIndex;  // built from the table on first use

// Lazily built lookup structures of one interface. Constant-initialised and
// never destroyed, so a table is usable whatever the order of static
// initialisation, and still usable by a call made while the process shuts
// down; the index stays reachable from here, so it is not a leak.
class DispatchCache {
 public:
  constexpr DispatchCache() = default;
  DispatchCache(const DispatchCache&) = delete;
  DispatchCache& operator=(const DispatchCache&) = delete;

  // Inline while the index is built, which is every call but the first.
  const DispatchIndex& Get(const struct InterfaceDesc& desc) {
    if (const DispatchIndex* ready = index_.load(std::memory_order_acquire)) return *ready;
    return Build(desc);
  }

 private:
  const DispatchIndex& Build(const struct InterfaceDesc& desc);

  std::atomic<DispatchIndex*> index_{nullptr};
  std::once_flag once_;
};

struct InterfaceDesc {
  const IID* iid;
  const char16_t* name;
  const InterfaceDesc* base;     // null when the base is IDispatch itself
  void* (*to_base)(void* self);  // converts a pointer to this interface into one to the base
  const MemberDesc* members;     // this interface's own members, in IDL order
  UINT member_count;
  DispatchCache* cache;
  const char16_t* doc;
};

template <class Derived, class Base>
void* UpcastTo(void* self) {
  return static_cast<Base*>(static_cast<Derived*>(self));
}

}  // namespace qv::com
