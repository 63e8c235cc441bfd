#pragma once
// A VARIANT that owns its contents: cleared when it goes, deep-copied when
// copied. The results of a server call are handed out in these.
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/variant.h"

namespace qv::transport {

class OwnedVariant {
 public:
  OwnedVariant() noexcept { VariantInit(&v_); }
  // Deep copy; throws qv::ComError when the value cannot be copied.
  explicit OwnedVariant(const VARIANT& source);
  OwnedVariant(const OwnedVariant& other) : OwnedVariant(other.v_) {}
  OwnedVariant(OwnedVariant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
  OwnedVariant& operator=(OwnedVariant other) noexcept {
    std::swap(v_, other.v_);
    return *this;
  }
  ~OwnedVariant() { VariantClear(&v_); }

  static OwnedVariant Int32(LONG value);
  static OwnedVariant Int64(LONGLONG value);
  static OwnedVariant Bool(bool value);
  static OwnedVariant Text(std::u16string_view value);

  VARIANT* Get() { return &v_; }
  const VARIANT& Ref() const { return v_; }
  VARTYPE Type() const { return v_.vt; }
  // Releases what it holds and leaves it empty.
  void Clear() { VariantClear(&v_); }

 private:
  VARIANT v_;
};

// The results of a server call, one per output.
using TArrayOfVariant = std::vector<OwnedVariant>;

}  // namespace qv::transport
