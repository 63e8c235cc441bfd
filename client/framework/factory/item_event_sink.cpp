/*
 * Finds the connection that owns a link and asks its sinks whether an item event may go ahead.
 */
#include "client/framework/factory/item_event_sink.h"

#include "client/core/connection/connection.h"

CQvConnection* ConnectionOf(const CRemApiLinkXPtr& link) {
  const CRemApiContext* context = link.Context();
  // An owner of another type also gives null, which FireVetoableItemEvent answers with true.
  return context ? dynamic_cast<CQvConnection*>(context->Owner()) : nullptr;
}

bool FireVetoableItemEvent(const CRemApiLinkXPtr& link, DISPID event, const CBstr& table, IDispatch* item) {
  CQvConnection* connection = ConnectionOf(link);
  if (!connection) return true;
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  table.CopyToVariant(&args[0]);
  args[1].vt = VT_DISPATCH;
  args[1].pdispVal = item;  // borrowed for the call
  const bool allowed = connection->FireVetoableEvent(event, {args, 2});
  // Only the name is cleared: clearing args[1] would release a reference never taken here.
  VariantClear(&args[0]);
  return allowed;
}
