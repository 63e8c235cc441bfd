#pragma once
// The operations on one tree of one project (its kind and the registry of
// its nodes): the node of an id, made or read from the server when the
// registry lacks it, the node of a path and the path of a node.
//
// None of them holds a lock across a server request: the registry's lock
// covers one look-up or insertion, and a node found missing again after a
// request is looked up again (the registry keeps the first node of an id,
// so two threads that both made one agree on it).
#include "client/core/link/server_link.h"
#include "client/core/project/hierarchy_tree_manager.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/ref_ptr.h"
#include "platform/automation/hresult.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

namespace qv::entity_folders {

struct FolderKind;
class CEntityFolderNode;
using NodePtr = CComPtr<CComObject<CEntityFolderNode>>;

struct FolderTree {
  const FolderKind* kind = nullptr;
  RefPtr<CBaseHierarchyTreeManager> registry;
};

// Each throws qv::ComError on failure, with the error's information.
// The node the registry holds under the id; null when none.
NodePtr RegisteredNode(const FolderTree& tree, LONG id);

// The node of the id: the registry's, else the special node made (0, -2)
// or the folder's row read (IDS, FIELDS "*"); 1023 "Node not found." when
// there is still none.
NodePtr NodeById(const FolderTree& tree, LONG id, const CRemApiLinkXPtr& link);

// The node of a path: "Root" (never compared), then the names of the
// folders below it separated by "\", compared in any case. A path of one
// piece is no node (null); an empty one the path error.
NodePtr NodeByPath(const FolderTree& tree, const CBstr& path, const CRemApiLinkXPtr& link);

// "Root\" and the names from the top folder down to the node's, each
// folder read when the registry lacks it. The walk is a loop over the
// fathers: a folder the server no longer returns, a father id of -1 or a
// father met twice ends it with 1023 "Node not found.". The root's path is
// empty.
CBstr NodePath(const FolderTree& tree, LONG id, const CRemApiLinkXPtr& link);

// Raises a product error of the tree's folder class.
[[noreturn]] void Raise(const FolderTree& tree, LONG code, const char16_t* text);

}  // namespace qv::entity_folders
