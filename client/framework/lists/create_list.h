#pragma once
// CreateList: the one place every list a factory hands out is made (its
// filter's list, the children lists of its parents, its ancestors, its
// text search). It picks the class, makes the object and hands it all it
// needs to answer on its own; nothing has to be set afterwards.
#include <memory>
#include <vector>

#include "client/core/factories/factory_list_items.h"
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/variant.h"

// The factory the list belongs to.
struct FactoryListSite {
  CRemApiLinkXPtr link;
  // The host table's flat lists are of their own class (CHostFactoryList).
  CBstr tableName;
};

// Who makes the objects of the list's keys. The caller keeps its own
// references.
struct FactoryListOwner {
  // Null: the list holds its items itself, even where key mode is asked.
  std::shared_ptr<IFactoryListItemSource> source;
  // The owner's automation object, kept alive while any caller holds the
  // list; null: nothing to keep.
  IUnknown* keeper = nullptr;
};

// keepHierarchy: a CHierarchySupportList, always in key mode with copies
// of the keys and of the in-filter flags (however many); else a flat list,
// in key mode with copies of the keys when withKeys, else empty in item
// mode (the keys and flags are not read). The list reports totalCount as
// the server's total (-1: none, its item count answers).
// E_POINTER for a null result; any failure leaves the result null and no
// object behind. An exception while the list is filled passes on, the new
// object released.
HRESULT CreateList(const FactoryListSite& factory, const CBstr& filterText, const FactoryListOwner& owner,
                   const std::vector<VARIANT>& keys, const std::vector<bool>& inFilter, bool keepHierarchy,
                   bool withKeys, IList** list, LONG totalCount);
