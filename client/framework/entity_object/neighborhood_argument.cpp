/*
 * Packs a pointer to an id list into a VARIANT marked VT_BYREF | VT_I1, and unpacks it only when
 * mark and pointer are there.
 */
#include "client/framework/entity_object/neighborhood_argument.h"

VARIANT NeighborhoodArgument(const std::vector<VARIANT>& ids) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BYREF | VT_I1;
  // The const_cast only fits the pointer into byref; the reader hands it back as const.
  value.byref = const_cast<std::vector<VARIANT>*>(&ids);
  return value;
}

const std::vector<VARIANT>* ReadNeighborhoodArgument(const VARIANT& value) {
  if (value.vt != (VT_BYREF | VT_I1) || !value.byref) return nullptr;
  return static_cast<const std::vector<VARIANT>*>(value.byref);
}
