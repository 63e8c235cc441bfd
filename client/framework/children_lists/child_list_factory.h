#pragma once
// What the children-lists building asks of the factory of the children (the
// factory on which the lists are asked for): a factory of its own class
// bound to a parent, a list of keys owned by such a factory, a grouping
// manager of its lists, the column that names a child's parent, and the
// in-filter flag of a grouped child.
#include <string>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/idl/grouping.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

class IChildListFactory {
 public:
  // A new factory of the same class owned by the parent, as its IDispatch;
  // E_NOTIMPL for no parent, a parent that is no entity of this system, or
  // a class that cannot be bound to a parent.
  virtual HRESULT CreateFactoryForParent(IUnknown* parent, IDispatch** factory) = 0;
  // The list of the keys, each resolved through `owner` (a factory
  // CreateFactoryForParent made) when it is read; `inFilter` holds one flag
  // per key for a hierarchical list and is empty otherwise.
  virtual HRESULT CreateChildList(IDispatch* owner, const CBstr& filterText, const std::vector<VARIANT>& keys,
                                  const std::vector<bool>& inFilter, bool hierarchical, IList** list) = 0;
  // A new grouping manager bound to this factory.
  virtual HRESULT CreateGroupingManager(IGroupingManager** manager) = 0;
  // The column of a child's parent id; empty when the class has none.
  virtual std::u16string OwnerIdFieldName() = 0;
  // Whether the grouped child at the 1-based position matched the filter
  // itself rather than being sent only to keep the hierarchy whole.
  virtual HRESULT ReadInFilter(IList* groupedItems, LONG position, bool* inFilter) = 0;

 protected:
  ~IChildListFactory() = default;
};
