#pragma once
// CEntityFolderNode: one folder of an application-entity or change-entity
// folder tree (classes ApplicationEntityFolder and ChangeEntityFolder, one
// implementation over the constants of its FolderKind). It is a tree node,
// a folder and, through its entity part (a simple-key entity of the
// folder table), an entity whose fields are read and posted as any
// entity's.
//
// Nodes come into being only through InitNode, which registers them in
// the project's registry of the tree (one node per folder id and project;
// the registry holds them). A node keeps what it last read of its folder:
// the name, the father's id, the number of sub-folders (-1: to be read,
// -2: while Refresh runs) and, once built, the list of its sub-folders,
// which it then changes in place.
//
// The node is the project's, not the connection's that read it: its
// requests go through its link while that connection is open on the
// project, else through another connection that reached the tree
// (CFolderTreeLinks), which its entity part then follows too.
//
// Locks: the node's state is read and changed under its tree's lock
// (CBaseHierarchyTreeManager::TreeLock, shared by the tree's nodes,
// re-entrant), which is never held across a server request or a read of
// the entity's fields (a read may fetch); the entity part keeps its own.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/libraries/entity_folders/folder_field_sets.h"
#include "client/entities/libraries/entity_folders/folder_tree.h"
#include "client/idl/entity_folders.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::entity_folders {

class CFolderEntity;
class CFolderTreeLinks;

class [[gnu::visibility("hidden")]] CEntityFolderNode : public CComObjectRootEx<CComMultiThreadModel>,
                                                        public IDispatchImpl<IBaseEntityFolder2>,
                                                        public IDispatchImpl<IObjectLockingSupport2>,
                                                        public _IBaseEntityFolder,
                                                        public ISupportErrorInfo {
 public:
  QV_INTERFACE_MAP_BEGIN(CEntityFolderNode)
    QV_INTERFACE(IBaseEntityFolder2)
    QV_INTERFACE_AS(IBaseEntityFolder, IBaseEntityFolder2)
    QV_INTERFACE_AS(ISysTreeNode, IBaseEntityFolder2)
    QV_INTERFACE_AS(IDispatch, IBaseEntityFolder2)
    QV_INTERFACE(IObjectLockingSupport2)
    QV_INTERFACE_AS(IObjectLockingSupport, IObjectLockingSupport2)
    QV_INTERFACE(_IBaseEntityFolder)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  CEntityFolderNode() = default;
  ~CEntityFolderNode();

  // A new node of the tree, not yet initialized.
  static HRESULT Make(const FolderTree& tree, NodePtr& node);
  // The node behind an object of the tree's kind; null for anything else.
  static CEntityFolderNode* FromUnknown(IUnknown* object);

  // ---- ISysTreeNode
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_NodeID(LONG* pVal) override;
  HRESULT get_Father(IDispatch** pNode) override;
  HRESULT get_Child(LONG Index, IDispatch** pNode) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_Path(BSTR* pVal) override;
  HRESULT NewList(IList** pList) override;
  HRESULT AddNode(BSTR NodeName, IDispatch** pNode) override;
  HRESULT RemoveNode(VARIANT Node) override;
  HRESULT FindChildNode(BSTR ChildName, IDispatch** pNode) override;
  HRESULT FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;
  HRESULT get_Attribute(LONG* pVal) override;
  HRESULT Post() override;
  HRESULT Refresh() override;
  HRESULT get_DepthType(short* pVal) override;

  // ---- IBaseEntityFolder
  HRESULT get_FatherID(LONG* pVal) override;
  HRESULT get_FatherDisp(IDispatch** pVal) override;
  HRESULT get_ViewOrder(LONG* pVal) override;
  HRESULT get_SubNodes(IList** pVal) override;
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override;
  HRESULT get_Attachments(IDispatch** pVal) override;
  HRESULT get_Description(BSTR* pVal) override;

  // ---- IBaseEntityFolder: the members that change the tree
  // (folder_node_edit.cpp), search it (folder_search.cpp) and hand out
  // the factories of the folder's entities (folder_node_factories.cpp).
  // Changing the tree needs no client-side grant: the server decides.
  HRESULT put_Description(BSTR newVal) override;
  HRESULT put_ViewOrder(LONG newVal) override;
  HRESULT AddNodeDisp(BSTR NodeName, IDispatch** pNode) override;
  HRESULT RemoveNodeEx(VARIANT Node, VARIANT_BOOL DeleteSubEntity) override;
  HRESULT Move(VARIANT Father) override;
  HRESULT get_EntityFactory(IDispatch** pVal) override;
  HRESULT FindEntity(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;
  HRESULT get_EntityFactoryEx(LONG FactoryType, IDispatch** pVal) override;

  // ---- IObjectLockingSupport2 (folder_node_lock.cpp): the entity's lock,
  // but for LockObject, which sends the folder's own request.
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* locked) override;
  HRESULT UnLockObject() override;
  HRESULT GetLockParams(BSTR* UserName, BSTR* MachineName) override;

  // ---- ISupportErrorInfo: the folder faces and the locking faces.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- IBaseEntityFolder2
  HRESULT get_Modified(VARIANT_BOOL* pVal) override;
  HRESULT IsFieldModified(BSTR FieldName, VARIANT* OldFieldValue, VARIANT_BOOL* pVal) override;
  HRESULT VerifyPutFieldWithErrorOnFail(BSTR FieldName, VARIANT newVal, VARIANT_BOOL* pVal) override;

  // ---- _IBaseEntityFolder
  HRESULT _FindChildNode_(BSTR ChildName, VARIANT_BOOL Recursive, IBaseEntityFolder** pNode, LONG* pIndex) override;
  HRESULT _IsInitialized_(VARIANT_BOOL* pVal) override;
  HRESULT _SetNodeData_(BSTR NodeData) override;
  HRESULT _MoveChild_(IDispatch* Node, VARIANT_BOOL Order) override;

  // ---- the tree's operations (folder_node_tree.cpp); each may throw
  // qv::ComError, which the automation members turn into their error.
  // Gives the node its identity, binds its entity part to the link's
  // project, and registers it (a node registered earlier under the id
  // stays the registry's).
  void InitNode(const CRemApiLinkXPtr& link, LONG id, LONG sons, LONG father, const CBstr& name);
  // The sub-folder list, read from the server when the node has none and
  // its son count is not 0 (one request; deeper folders of the answer are
  // filed under their fathers the tree holds).
  CComPtr<IList> SubNodes();
  // A record text (the folder's fields), or a sub-folder's id to file
  // under the node; empty: every system field empty.
  void SetNodeData(const CBstr& data);
  LONG Id() const { return id_; }
  CBstr Name();
  bool Initialized();
  // Sets the son count to -1 (read again by the next Count), keeping the
  // node registered: the end of every member that changed the tree.
  void RefreshNode();

 private:
  // Runs body, turning what it throws into the member's error: a COM
  // error keeps its code and text, anything else is 5000.
  template <class Body>
  HRESULT Run(Body&& body, REFIID face = IID_IBaseEntityFolder);
  // The sub-folder a caller names: the folder itself, its name (any case)
  // or its place from 1; its id and place in the sub-folder list.
  struct ChildRef {
    LONG id = 0;
    LONG position = 0;
  };
  ChildRef FindChildByVariant(const VARIANT& node);
  // Creates the sub-folder on the server (the name checked and trimmed)
  // and files its node under this one.
  NodePtr CreateChildNode(const CBstr& name);
  // A new factory of the class bound to the owner (type and id) and the
  // node's link, as its IDispatch face.
  CComPtr<IDispatch> MakeEntityFactory(LONG ownerType, LONG ownerId);
  // The server's search below the node: folder nodes, or the entities of
  // the tree's entity factory.
  CComPtr<IList> SearchTree(const CBstr& pattern, bool matchCase, const CBstr& filter, bool subEntities);
  // A product error of a change refused on the root or "Unattached".
  [[noreturn]] void RaiseReadOnly();
  IDispatch* Self() { return static_cast<IBaseEntityFolder2*>(this); }
  // The father's id: the cache when above 0, else the father column.
  LONG FatherId();
  // Files a sub-folder (the registry's node of the id) under the node
  // unless it is there; the son count is then at least the list's count.
  void FileChild(LONG childId);
  // Appends the folder (append) or takes it out of the sub-folder list,
  // built first when the node has none; the son count follows. Only a
  // folder node is taken (else E_NOINTERFACE); one already listed is
  // not appended again.
  void MoveChild(IDispatch* node, bool append);
  // Takes the sub-folder out of the list (a deleted folder); the son
  // count follows.
  void ForgetChild(LONG childId);
  // The place from 1 of the sub-folder in the list (built first when the
  // node has none); 0 when it is not there.
  LONG ChildPosition(LONG childId);
  // Builds the sub-folder list from the server's answer (see SubNodes).
  CComPtr<IList> BuildSubNodes(LONG sons);
  // The first sub-folder of the name at this level; null and the last
  // failure when there is none.
  NodePtr FindChild(const CBstr& name, bool recursive, LONG& position);
  // The link the node's requests go through (see above); taking another
  // rebinds the entity part. Called without the tree's lock.
  CRemApiLinkXPtr Link();
  // The entity part, bound to Link().
  CFolderEntity& Entity();

  FolderTree tree_;
  std::shared_ptr<CFolderTreeLinks> links_;
  // Under the tree's lock.
  CRemApiLinkXPtr link_;
  std::shared_ptr<CFolderEntity> entity_;
  CFolderFieldSets::Sets fieldSets_;
  LONG id_ = -1;
  // Under the tree's lock.
  LONG sons_ = 0;
  LONG father_ = -1;
  CBstr name_;
  CComPtr<IList> subNodes_;
  bool initialized_ = false;
};

}  // namespace qv::entity_folders
