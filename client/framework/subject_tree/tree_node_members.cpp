/*
 * Turns what the entity says of its parent and its id into the answers a tree node gives.
 */
#include "client/framework/subject_tree/tree_node_members.h"

#include "client/framework/key_entities/child_entity.h"
#include "client/idl/tree_node.h"
#include "platform/com/com_ptr.h"

HRESULT GetFatherNode(CQvBaseOwnedField& entity, IDispatch* wrapper, const CRemApiLinkXPtr& link, IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  CComPtr<IDispatch> parent;
  const HRESULT hr = entity.GetParentObject(&parent, wrapper, link);
  if (FAILED(hr)) return hr;
  // S_FALSE is no failure, so it passes the test above and has to be caught before the null parent
  // is used.
  if (hr == S_FALSE || !parent) return S_OK;
  return parent->QueryInterface(ISysTreeNode::kIid, reinterpret_cast<void**>(node));
}

HRESULT GetNodeIdAsLong(CQvBaseField& entity, LONG* id) { return EntityIdAsLong(entity, id); }
