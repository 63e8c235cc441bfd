#pragma once
// One child factory's items as a tree node that keeps its child list
// lists them: the library tree's and the release tree's folders keep the
// list they built, and each such node builds it by this one rule, so that
// a folder listed again shows what the server has now in both trees.
#include "client/idl/factory_base.h"
#include "client/idl/list.h"

// Adds every item of the factory's list (empty filter) to `into`, in
// order. With `readAgain` (the node's kept list was dropped before), the
// list is read again from the server rather than taken as the project's
// list cache kept it. Each item is told to drop its own kept children, so
// a sub-node shows its children as they are now; an item that is no tree
// node is E_NOINTERFACE. The first failure ends the walk with its error
// (the items added before it stay in `into`). Takes no lock: the factory
// and the items lock themselves.
HRESULT AddFreshChildrenOf(IBaseFactory* factory, bool readAgain, IList* into);
