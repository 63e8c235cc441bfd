#pragma once
// A VARIANT that frees what it holds; copies are deep.
#include "platform/automation/variant.h"

class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&value_); }
  OwnedVariant(const OwnedVariant& other) : OwnedVariant() { VariantCopy(&value_, &other.value_); }
  OwnedVariant& operator=(const OwnedVariant& other) {
    if (this != &other) VariantCopy(&value_, &other.value_);
    return *this;
  }
  ~OwnedVariant() { VariantClear(&value_); }

  VARIANT& Get() { return value_; }
  const VARIANT& Get() const { return value_; }
  // Copies the value a by-reference variant points at.
  HRESULT CopyFrom(const VARIANT& source) { return VariantCopyInd(&value_, &source); }

 private:
  VARIANT value_;
};
