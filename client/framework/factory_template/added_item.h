#pragma once
// How a factory hands out an item it has just made on the server: the
// connection's item-added event hears of the item first, and only then
// does the caller get it. A handler thus sees every new item before the
// script that asked for it, and an item that could not be found is told to
// nobody.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"
#include "platform/com/com_ptr.h"

// The key of a row by its numeric id, as get_Item takes it (nothing to
// clear).
VARIANT IdKey(LONG id);

// The connection's item-added event for the table; the item is lent to the
// handlers for the call.
void TellItemAdded(const CRemApiLinkXPtr& link, const CBstr& table, IDispatch* item);

// find(IDispatch**) finds the new item; it is told as added, then handed
// out in *item. A failure of find is returned as it is, with nothing told
// and *item as it was.
template <class Find>
HRESULT HandOutAddedItem(const CRemApiLinkXPtr& link, const CBstr& table, IDispatch** item, Find find) {
  CComPtr<IDispatch> made;
  const HRESULT hr = find(&made);
  if (FAILED(hr)) return hr;
  TellItemAdded(link, table, made.get());
  *item = made.Detach();
  return S_OK;
}
