#pragma once
// The children of a set of parents, one list per parent, from one grouped
// request: the caller's filter is copied, narrowed to the parents' ids on
// the owner-id column and grouped by it; each group of the answer becomes a
// list owned by a factory bound to the group's parent, and every parent
// without a group gets an empty list of the same kind. The caller's filter
// is only read. No lock is taken here: the factories, grouping manager and
// lists called guard themselves.
#include "client/core/text/cbstr.h"
#include "client/framework/children_lists/child_list_factory.h"
#include "client/framework/children_lists/id_maps.h"
#include "client/idl/grouping.h"
#include "client/idl/zeph.h"

// An empty list for a parent that got no children, owned by a factory bound
// to it, with the filter text and kind of the other child lists.
HRESULT CreateEmptyChildList(IChildListFactory& factory, IUnknown* parent, const CBstr& filterText,
                             bool hierarchical, IList** list);

// Splits the grouping manager's answer into one list per group, stored in
// `lists` under the group's value (an equal value, in any case, replaces
// the earlier list). With `hierarchical`, each list keeps its children's
// in-filter flags as the grouped list answers them (IHierarchySupportList);
// a grouped list that cannot tell gives none, and the child list then
// cannot tell either. `parentsById` is filled from `parents` and cleared on
// success. A group whose value is no parent's id fails with E_NOTIMPL; on
// any failure what was stored stays for the caller to drop.
HRESULT FillChildrenLists(IChildListFactory& factory, IGroupingManager* grouping, IList* parents,
                          const CBstr& filterText, bool hierarchical, ChildListsById& lists,
                          ItemsById& parentsById);

// One list per parent, in the order of `parents`, handed out as a list of
// lists. The lists of groups that matched no parent are left in `lists`;
// on a failure `lists` is emptied and nothing is handed out.
HRESULT GetChildrenListsImpl(IChildListFactory& factory, IDispatch* filter, IList* parents, ChildListsById& lists,
                             IDispatch** result);
