#pragma once
// How the object model hands a record of a server answer to the objects it
// fills from one: a VARIANT with VT_BYREF set whose reference is the
// record's address (the record stays its caller's).
#include "client/core/records/frec.h"
#include "platform/automation/variant.h"

// The record a VARIANT refers to; null when it holds no reference.
inline const CFrec* AnswerRecordOf(const VARIANT& value) {
  if ((value.vt & VT_BYREF) == 0 || !value.byref) return nullptr;
  return static_cast<const CFrec*>(value.byref);
}

// A VARIANT referring to the record, for the objects' initialisations.
inline VARIANT AnswerRecordArgument(const CFrec& record) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BYREF | VT_VOID;
  value.byref = const_cast<CFrec*>(&record);
  return value;
}
