#pragma once
// Favorites and favorite folders as nodes of the favorites tree
// (ISysTreeNode2 over ISysTreeNode): a folder is a node that may have
// children (its sub-folders, then its favorites), a favorite a leaf. The
// shared tree-node faces answer path, parent, id and children, and refuse
// growing the tree (favorites and folders are made, found and described
// through their factories); what is particular to favorites is the node
// type their Type shows. W is the automation class; it gives the name
// members and Post/Refresh, which IBaseField and ISysTreeNode share.
#include "client/framework/favorites/favorite_kind.h"
#include "client/framework/shared_entity_faces/tree_node_face.h"

template <class W, template <class> class NodeFace, const FavoriteKind& kind>
class CFavoriteNodeFace : public CFactoryMadeNodeFace<W, NodeFace> {
 public:
  HRESULT get_Type(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = kind.nodeType;
    return S_OK;
  }

 protected:
  ~CFavoriteNodeFace() = default;
};
