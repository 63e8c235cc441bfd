/*
 * Serves the nodes of the entity folder trees to automation callers and registers how a connection
 * gets a tree's manager. The registered creator checks that there is a registry and hands over to
 * Create, which keeps the link with the tree and binds a new manager to both. The getters then
 * look nodes up inside Run, which turns exceptions into HRESULTs, so that a failed look-up reaches
 * the caller as an error code.
 */
#include "client/entities/libraries/entity_folders/tree_manager.h"

#include "client/core/connection/services/connection_services_objects.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/entities/libraries/entity_folders/folder_node.h"
#include "client/entities/libraries/entity_folders/folder_tree_data.h"
#include "platform/errors/com_error.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kUnknownError = 5000;
constexpr LONG kGeneralError = 1002;
constexpr LONG kInvalidProjectData = 5010;

// The manager's error: a COM error keeps its code and text, anything else
// is 5000.
template <class Body>
HRESULT Run(const FolderTree& tree, Body&& body) {
  try {
    body();
    return S_OK;
  } catch (const ComError& error) {
    return Global::MakeQvError(error, *tree.kind->managerClsid, IID_IBaseHierarchyTreeManager);
  } catch (...) {
    return Global::MakeQvError(kUnknownError, *tree.kind->managerClsid, IID_IBaseHierarchyTreeManager);
  }
}

// The creator holds a reference to kind, not a copy, so kind must live as long as the creator
// stays registered.
void InstallManager(const FolderKind& kind) {
  RegisterConnectionObjectCreator(kind.managerClass, [&kind](const CConnectionObjectArgs& args, IDispatch** made) {
    if (!made) return E_POINTER;
    *made = nullptr;
    if (!args.treeManager) {
      return Global::MakeQvError(kGeneralError, u"Failed to initialize Tree Manager.", *kind.managerClsid,
                                 IID_IBaseHierarchyTreeManager);
    }
    return CEntityFolderTreeManager::Create(FolderTree{&kind, args.treeManager}, args.link, made);
  });
}

}  // namespace

HRESULT CEntityFolderTreeManager::Create(const FolderTree& tree, const CRemApiLinkXPtr& link, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  // The nodes this connection reaches may have been read by another one:
  // they go on through this link once that one closes.
  const std::shared_ptr<CFolderTreeLinks> links = LinksOf(*tree.registry);
  if (!links) {
    return Global::MakeQvError(kInvalidProjectData, u"Invalid project data pointer.", *tree.kind->managerClsid,
                               IID_IBaseHierarchyTreeManager);
  }
  // Done before the manager is made, so the link stays with the tree even if CreateInstance then
  // fails.
  links->Remember(link);
  CComObject<CEntityFolderTreeManager>* made = nullptr;
  const HRESULT hr = CComObject<CEntityFolderTreeManager>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // Both are set before the first interface pointer is handed out, so no caller can reach a
  // manager without its tree and link.
  made->tree_ = tree;
  made->link_ = link;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(manager));
}

HRESULT CEntityFolderTreeManager::NodeOf(LONG id, IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  return Run(tree_, [&] {
    // NodeById throws when there is no node, so found is used without a null check, unlike the
    // result of NodeByPath.
    const NodePtr found = NodeById(tree_, id, link_);
    found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(node));
  });
}

HRESULT CEntityFolderTreeManager::get_Root(IDispatch** pVal) {
  const CLogRecord trace("get_NodeById", true, true, true, this, g_pLogMQ);
  return NodeOf(kRootId, pVal);
}

HRESULT CEntityFolderTreeManager::get_NodeById(LONG NodeID, IDispatch** pVal) {
  const CLogRecord trace("get_NodeById", true, true, true, this, g_pLogMQ);
  return NodeOf(NodeID, pVal);
}

HRESULT CEntityFolderTreeManager::get_Unattached(IDispatch** pVal) {
  const CLogRecord trace("get_NodeById", true, true, true, this, g_pLogMQ);
  return NodeOf(kUnattachedId, pVal);
}

HRESULT CEntityFolderTreeManager::get_NodeByPath(BSTR Path, IDispatch** pVal) {
  const CLogRecord trace("get_NodeByPath", true, true, true, this, g_pLogMQ);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Run(tree_, [&] {
    // A path of one piece, such as "Root", gives a null node: the call still returns S_OK, with
    // *pVal left null.
    if (const NodePtr found = NodeByPath(tree_, CBstr(Path), link_)) {
      found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
    }
  });
}

void InstallEntityFolderTreeManagers() {
  InstallManager(ApplicationEntityFolders());
  InstallManager(ChangeEntityFolders());
}

}  // namespace qv::entity_folders
