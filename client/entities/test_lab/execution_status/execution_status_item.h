#pragma once
// One item of a test set's execution status: a value the collection owns
// and hands out copies of (what the value is, the refresh of the status
// decides). Copying an item copies its value; a copy that cannot be made
// throws std::bad_alloc, so that no item ever holds half a value.
#include <new>

#include "platform/automation/variant.h"

class CExecutionStatusItem {
 public:
  CExecutionStatusItem() { VariantInit(&value_); }
  explicit CExecutionStatusItem(const VARIANT& value) : CExecutionStatusItem() { CopyFrom(value); }
  CExecutionStatusItem(const CExecutionStatusItem& other) : CExecutionStatusItem() { CopyFrom(other.value_); }
  CExecutionStatusItem(CExecutionStatusItem&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
  CExecutionStatusItem& operator=(CExecutionStatusItem other) noexcept {
    VariantClear(&value_);
    value_ = other.value_;
    VariantInit(&other.value_);
    return *this;
  }
  ~CExecutionStatusItem() { VariantClear(&value_); }

  const VARIANT& Value() const { return value_; }

  // The enumerator's copy policy (platform/com/enumerator.h): an item or
  // a copy already taken into a new VARIANT the caller owns.
  struct Copy {
    static void init(VARIANT* p) { VariantInit(p); }
    static HRESULT copy(VARIANT* to, const CExecutionStatusItem* from) { return copy(to, &from->value_); }
    static HRESULT copy(VARIANT* to, const VARIANT* from) {
      VariantInit(to);
      return VariantCopy(to, from);
    }
    static void destroy(VARIANT* p) { VariantClear(p); }
  };

 private:
  void CopyFrom(const VARIANT& value) {
    const HRESULT hr = VariantCopy(&value_, &value);
    if (FAILED(hr)) {
      VariantInit(&value_);
      throw std::bad_alloc();
    }
  }

  VARIANT value_;
};
