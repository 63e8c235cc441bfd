#pragma once
// CEntityFolderTreeManager: the entry to one entity folder tree of the
// connection's project (classes ApplicationEntityTreeManager and
// ChangeEntityTreeManager, one implementation over the tree's FolderKind),
// by the root, "Unattached", an id or a path. The connection makes one per
// request, bound to its link and to the project's registry of the tree, so
// every manager of a project shares the nodes; its link is kept among the
// tree's links (CFolderTreeLinks). It keeps no state of its own and takes
// no lock.
#include "client/core/link/server_link.h"
#include "client/entities/libraries/entity_folders/folder_tree.h"
#include "client/idl/entity_folders.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::entity_folders {

class [[gnu::visibility("hidden")]] CEntityFolderTreeManager
    : public CComObjectRootEx<CComMultiThreadModel>,
      public IDispatchImpl<IBaseHierarchyTreeManager>,
      public ISupportErrorInfoImpl<&IID_IBaseHierarchyTreeManager> {
 public:
  QV_INTERFACE_MAP_BEGIN(CEntityFolderTreeManager)
    QV_INTERFACE(IBaseHierarchyTreeManager)
    QV_INTERFACE_AS(IDispatch, IBaseHierarchyTreeManager)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A manager of the tree bound to the link, as its IDispatch face.
  static HRESULT Create(const FolderTree& tree, const CRemApiLinkXPtr& link, IDispatch** manager);

  HRESULT get_Root(IDispatch** pVal) override;
  HRESULT get_NodeByPath(BSTR Path, IDispatch** pVal) override;
  HRESULT get_NodeById(LONG NodeID, IDispatch** pVal) override;
  HRESULT get_Unattached(IDispatch** pVal) override;

 private:
  HRESULT NodeOf(LONG id, IDispatch** node);

  FolderTree tree_;
  CRemApiLinkXPtr link_;
};

// Installs the connection's creators of both trees' managers (1002
// "Failed to initialize Tree Manager." when the connection has no
// registry to give).
void InstallEntityFolderTreeManagers();

}  // namespace qv::entity_folders
