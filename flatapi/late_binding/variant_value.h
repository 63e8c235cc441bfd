#pragma once
// An automation value owned by C++ code: cleared when it goes, copied as a
// whole. Texts are UTF-8 on this side and automation strings on the other.
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

namespace qv::flatapi {

class Variant {
 public:
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;

  static Variant Text(std::string_view utf8);
  static Variant Int(long value);
  // Booleans travel as -1 (true) and 0 (false).
  static Variant Bool(bool value);
  // Takes its own reference.
  static Variant Object(IDispatch* object);
  // An array of values (from 0), as keys of several parts travel.
  static Variant Array(std::initializer_list<Variant> elements);
  // Takes the value over, leaving `raw` empty.
  static Variant Adopt(VARIANT& raw);

  const VARIANT& Raw() const { return value_; }
  VARIANT* Out() {
    VariantClear(&value_);
    return &value_;
  }
  bool IsEmpty() const { return value_.vt == VT_EMPTY; }
  bool IsObject() const;

  // The conversions raise AutomationError when the value does not convert.
  std::string AsText() const;
  long AsInt() const;
  bool AsBool() const;
  // Element `index` of an array; raises when this is none or has none there.
  Variant ElementAt(long index) const;
  // Borrowed; null for an empty object reference. Not an object: raises.
  IDispatch* AsObject() const;

 private:
  VARIANT value_;
};

}  // namespace qv::flatapi
