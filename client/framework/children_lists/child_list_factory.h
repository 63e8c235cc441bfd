#pragma once
// What the children-lists building asks of the factory of the children (the
// factory on which the lists are asked for): a factory of its own class
// bound to a parent, a list of keys owned by such a factory, a grouping
// manager of its lists, and the column that names a child's parent.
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
  // CreateFactoryForParent made) when it is read: a CHierarchySupportList
  // with copies of `inFilter` when `hierarchical`, else a flat list.
  virtual HRESULT CreateChildList(IDispatch* owner, const CBstr& filterText, const std::vector<VARIANT>& keys,
                                  const std::vector<bool>& inFilter, bool hierarchical, IList** list) = 0;
  // A new grouping manager bound to this factory.
  virtual HRESULT CreateGroupingManager(IGroupingManager** manager) = 0;
  // The column of a child's parent id; empty when the class has none.
  virtual std::u16string OwnerIdFieldName() = 0;

 protected:
  ~IChildListFactory() = default;
};
