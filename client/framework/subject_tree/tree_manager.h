#pragma once
// CTreeManager: the older face of the test subject tree (the test-plan
// folders of ALL_LISTS) over the connection's test-folder factory: the
// root, nodes by id or by path, node paths, the list of roots, and copy
// and paste handed to the factory. Nodes are the subject-tree node objects
// of the folders (subject_nodes.h). The factory is reached late-bound,
// except for copy and paste, which it answers early-bound.
//
// Made anew for every request of the connection's tree manager, holding
// the factory and a copy of the link. Path walks are serialised by the
// manager's lock; other members take none.
#include <mutex>

#include "client/core/link/server_link.h"
#include "client/framework/automation_wrappers/multi_dual_impl.h"
#include "client/framework/subject_tree/contained_asset_relations.h"
#include "client/idl/factory_base.h"
#include "client/idl/subject_tree.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

class CTreeManager : public XMultiDualImpl,
                     public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTreeManager, &CLSID_TreeManager>,
                     public ISupportErrorInfo,
                     public IDispatchImpl<ITreeManager>,
                     public IDispatchImpl<IContainsSupportAssetRelations>,
                     public IDispatchImpl<ISupportCopyPaste3>,
                     public ISupportCopyPaste2 {
 public:
  QV_INTERFACE_MAP_BEGIN(CTreeManager)
    QV_INTERFACE(ITreeManager)
    QV_INTERFACE_AS(IDispatch, XMultiDualImpl)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(ISupportCopyPaste, ISupportCopyPaste2)
    QV_INTERFACE(ISupportCopyPaste2)
    QV_INTERFACE(ISupportCopyPaste3)
    QV_INTERFACE(IContainsSupportAssetRelations)
  QV_INTERFACE_MAP_END()

  // A new manager over the folder factory (which may be null: its members
  // then fail with E_FAIL) and a copy of the link.
  static HRESULT Create(IDispatch* folderFactory, const CRemApiLinkXPtr& link, IDispatch** manager);

  // ---- ITreeManager
  // The root when RootName is the root folder's description (any case),
  // else 1023.
  HRESULT get_TreeRoot(BSTR RootName, IDispatch** pVal) override;
  HRESULT get_NodePath(LONG NodeID, BSTR* pVal) override;
  // The one folder the factory's filter finds under the parent path, else
  // the walk from the root; 1023 with message 394 when the path names no
  // node.
  HRESULT get_NodeByPath(BSTR Path, IDispatch** pVal) override;
  HRESULT get_NodeById(LONG NodeID, IDispatch** pVal) override;
  // Val: tagQvAPI_ROOTLIST; E_INVALIDARG outside it.
  HRESULT get_RootList(SHORT Val, IList** pVal) override;

  // ---- IContainsSupportAssetRelations: for the folders and their tests.
  HRESULT get_ContainsUsedBy(VARIANT ItemKey, VARIANT_BOOL* pVal) override;

  // ---- ISupportCopyPaste3, ISupportCopyPaste2, ISupportCopyPaste: the
  // factory's own answers.
  HRESULT PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) override;
  HRESULT CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) override;
  HRESULT get_PasteToCurrentProject(BSTR ClipboardData, VARIANT_BOOL* pVal) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 protected:
  CTreeManager();
  ~CTreeManager() = default;

 private:
  // The factory's root folder and its AL_DESCRIPTION.
  HRESULT RootFolder(CComPtr<IDispatch>& root, CBstr& description);
  HRESULT FolderOfId(LONG id, CComPtr<IDispatch>& folder);
  // S_OK with the node when the filter finds exactly one folder; S_FALSE
  // when it finds none, several, or cannot search.
  HRESULT FindByFilter(const CBstr& parentPath, const CBstr& name, IDispatch** node);
  HRESULT WalkPath(const CBstr& path, IDispatch** node);
  static HRESULT PathNotFound();

  CRemApiLinkXPtr link_;
  CComPtr<IDispatch> folders_;
  CContainsSupportAssetRelations assets_;
  qv::locks::Mutex walkLock_{qv::locks::Rank::kSubjectTreeWalk, "subject tree walk"};
};

// The server link's "CTreeManager" creator.
void InstallSubjectTreeManager();
