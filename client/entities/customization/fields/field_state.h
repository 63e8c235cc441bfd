#pragma once
// The stored properties of a customization field, with the values a field
// starts with before its creator sets what it knows.
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

namespace qv::customization {

// A VARIANT that owns its value; copies copy the value.
class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&value_); }
  OwnedVariant(const VARIANT& value) : OwnedVariant() { VariantCopy(&value_, &value); }
  OwnedVariant(const OwnedVariant& other) : OwnedVariant() { VariantCopy(&value_, &other.value_); }
  OwnedVariant& operator=(const OwnedVariant& other) {
    if (this != &other) VariantCopy(&value_, &other.value_);
    return *this;
  }
  ~OwnedVariant() { VariantClear(&value_); }
  static OwnedVariant Int(LONG value) {
    OwnedVariant made;
    made.value_.vt = VT_I4;
    made.value_.lVal = value;
    return made;
  }
  const VARIANT& Get() const { return value_; }
  bool IsEmpty() const { return value_.vt == VT_EMPTY; }
  // The value as a 32-bit integer; false when it holds none.
  bool AsLong(LONG& value) const;
  // Both VT_NULL, or the same type and equal values (a NaN is never equal,
  // not even to itself).
  bool Equals(const VARIANT& other) const;

 private:
  VARIANT value_;
};

struct FieldState {
  CBstr column;
  CBstr table;
  CBstr label;
  CBstr columnType;
  CBstr userColumnType;
  LONG fieldSize = 0;
  CBstr editMask;
  CBstr editStyle;
  OwnedVariant rootId;
  LONG keyOrder = 0;
  VARIANT_BOOL isSystem = VARIANT_FALSE;
  VARIANT_BOOL isActive = VARIANT_TRUE;
  VARIANT_BOOL isCustomizable = VARIANT_TRUE;
  VARIANT_BOOL isEdit = VARIANT_TRUE;
  VARIANT_BOOL isKeepValue = VARIANT_FALSE;
  VARIANT_BOOL isRequired = VARIANT_FALSE;
  VARIANT_BOOL isByCode = VARIANT_FALSE;
  VARIANT_BOOL isVerify = VARIANT_FALSE;
  VARIANT_BOOL isMail = VARIANT_FALSE;
  VARIANT_BOOL isHistory = VARIANT_FALSE;
  VARIANT_BOOL isToSum = VARIANT_FALSE;
  VARIANT_BOOL isKey = VARIANT_FALSE;
  VARIANT_BOOL isCanFilter = VARIANT_FALSE;
  VARIANT_BOOL isCanGroup = VARIANT_FALSE;
  VARIANT_BOOL isTransitionLogic = VARIANT_TRUE;
  VARIANT_BOOL versionControl = VARIANT_FALSE;
  VARIANT_BOOL isSearchable = VARIANT_FALSE;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  VARIANT_BOOL isMultiValue = VARIANT_FALSE;
  VARIANT_BOOL isTemplate = VARIANT_FALSE;
  VARIANT_BOOL isCrossSubtype = VARIANT_TRUE;
  VARIANT_BOOL isSupportsHistory = VARIANT_FALSE;
  VARIANT_BOOL isSupportsRequired = VARIANT_FALSE;
  VARIANT_BOOL isTransient = VARIANT_FALSE;
  VARIANT_BOOL isSupportDataHiding = VARIANT_TRUE;
  VARIANT_BOOL newCreated = VARIANT_FALSE;
  CBstr sanitization;
  CBstr grantModify{u"0"};
  CBstr ownerSensible{u"0"};
  CBstr visibleForGroups{u"0"};
  CBstr visibleInNewBug{u"0"};
  CBstr referenceTable;
  CBstr referenceNameColumn;
  CBstr referenceIdColumn;
  CBstr defaultValue;
  VARIANT_BOOL updated = VARIANT_FALSE;
};

}  // namespace qv::customization
