#pragma once
// CQvBaseTreeField: a node of a hierarchy that has children: the items of
// its class's child factories, those of the first factory first.
#include <vector>

#include "client/framework/key_entities/child_entity.h"
#include "platform/com/com_ptr.h"

class CQvBaseTreeField : public CQvBaseChildField {
 public:
  using CQvBaseChildField::CQvBaseChildField;

  // The factories whose lists are the node's children, in order.
  virtual HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) = 0;

  // Every item of each child factory's list (empty filter), as objects; a
  // failing list ends the walk with its error and gives no list. Takes no
  // lock: the factories lock themselves.
  HRESULT GetChildren(IList** children, IDispatch* wrapper, const CRemApiLinkXPtr& link) override;
};
