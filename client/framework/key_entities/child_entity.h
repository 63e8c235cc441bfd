#pragma once
// CQvBaseChildField: an entity under a parent in a hierarchy, named by a
// column of its own, which a new one sends with its create. Its path is
// its parent's path and its name. As a node of the tree it has no
// children; CQvBaseTreeField gives them.
#include "client/framework/key_entities/owned_entity.h"

// The entity's id as a number: E_POINTER without id, E_FAIL when the id is
// not a 32-bit number.
HRESULT EntityIdAsLong(CQvBaseField& entity, LONG* id);

class CQvBaseChildField : public CQvBaseOwnedField {
 public:
  using CQvBaseOwnedField::CQvBaseOwnedField;

  // The column that names the node.
  virtual CBstr GetNameColumn() = 0;
  // The name column.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

  // The parent's path (its ISysTreeNode2 Path), "\" and the name; the name
  // alone at the root.
  HRESULT get_Path(BSTR* path, IDispatch* wrapper, const CRemApiLinkXPtr& link);
  // The entity's id; E_FAIL when it is not a 32-bit number.
  HRESULT GetNodeId(LONG* id);

  // The node's children as a new list, the child at a place from 1 (its
  // ISysTreeNode face) and their count. Here: none (an empty list, 0 and
  // error 1023 "Node has no children.").
  virtual HRESULT GetChildren(IList** children, IDispatch* wrapper, const CRemApiLinkXPtr& link);
  HRESULT get_Count(LONG* count, IDispatch* wrapper, const CRemApiLinkXPtr& link);
  HRESULT get_Child(LONG index, IDispatch** node, IDispatch* wrapper, const CRemApiLinkXPtr& link);
};
