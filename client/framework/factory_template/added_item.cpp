/*
 * Builds the numeric row key and the event argument for a newly made item.
 */
#include "client/framework/factory_template/added_item.h"

VARIANT IdKey(LONG id) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  return key;
}

void TellItemAdded(const CRemApiLinkXPtr& link, const CBstr& table, IDispatch* item) {
  VARIANT added;
  VariantInit(&added);
  added.vt = VT_DISPATCH;
  // No reference is added, so added must not be cleared: VariantClear would release one that
  // belongs to the caller.
  added.pdispVal = item;  // borrowed for the event
  link.NotifyAddItem(table, added);
}
