#pragma once
// CSubjectNode: the older tree-node view of one test folder (a row of
// ALL_LISTS). It keeps the folder, the folder's child-folder factory and
// the link, and answers the tree questions in terms of nodes: every folder
// it hands out becomes a new node. Nodes keep no children; each answer is
// read afresh. CSysTreeNode is the system root above the subject root
// (folder 2), bound to the root's node that made it.
//
// The folders and factories are reached late-bound, as the subject tree
// manager reaches them. The folder entities and factories lock
// themselves; the node's own lock is a leaf around its test filter text.
#include <mutex>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/subject_tree.h"
#include "client/idl/tree_node.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::subject_nodes {

class [[gnu::visibility("hidden")]] CSubjectNode : public CComObjectRootEx<CComMultiThreadModel>,
                                                   public IDispatchImpl<_ISubjectNode3>,
                                                   public ISupportErrorInfoImpl<&IID_ISysTreeNode> {
 public:
  QV_INTERFACE_MAP_BEGIN(CSubjectNode)
    QV_INTERFACE_AS(ISysTreeNode, _ISubjectNode3)
    QV_INTERFACE_AS(ISubjectNode, _ISubjectNode3)
    QV_INTERFACE_AS(ISubjectNode2, _ISubjectNode3)
    QV_INTERFACE(_ISubjectNode3)
    QV_INTERFACE_AS(IDispatch, _ISubjectNode3)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A node over the folder: 1023 (E_INVALIDARG's place is taken by the
  // error information) without a folder, its tree view or its child-folder
  // factory. projectFolders is the project's test-folder factory; null: the
  // link's, asked for when a search needs it.
  static HRESULT Create(IDispatch* folder, const CRemApiLinkXPtr& link, IDispatch* projectFolders, IDispatch** node);

  // ---- ISysTreeNode
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_NodeID(LONG* pVal) override;
  // The system root above the subject root (id 2), else the folder's
  // father as a node.
  HRESULT get_Father(IDispatch** pNode) override;
  // 1023 with message 396 for an index below 1.
  HRESULT get_Child(LONG Index, IDispatch** pNode) override;
  // The child-folder factory's list without a filter.
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_Path(BSTR* pVal) override;
  HRESULT NewList(IList** pList) override;
  // A new child folder of the name, posted.
  HRESULT AddNode(BSTR NodeName, IDispatch** pNode) override;
  // Removes the child folder (a node, a name or an index from 1) and moves
  // its tests to the unattached folder.
  HRESULT RemoveNode(VARIANT Node) override;
  // The nearest descendant of the exact name: a direct child before
  // deeper ones.
  HRESULT FindChildNode(BSTR ChildName, IDispatch** pNode) override;
  // The folders below whose names hold the pattern, by the server's tree
  // search.
  HRESULT FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;
  // AL_SYSTEM: S 0, R 1, C 2, A 3; S_FALSE for anything else.
  HRESULT get_Attribute(LONG* pVal) override;
  HRESULT Post() override;
  HRESULT Refresh() override;
  HRESULT get_DepthType(short* pVal) override;

  // ---- ISubjectNode
  // AL_MEMO; S_FALSE when it is empty.
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  // AL_VIEW_ORDER as a number.
  HRESULT get_ViewOrder(LONG* pVal) override;
  HRESULT put_ViewOrder(LONG newVal) override;
  // The folder's.
  HRESULT get_HasAttachment(VARIANT_BOOL* pVal) override;
  HRESULT get_Attachments(IDispatch** pVal) override;
  HRESULT get_TestFactory(IDispatch** pVal) override;
  // The tests below whose names hold the pattern (the server's tree
  // search), listed by the connection's test factory; S_FALSE and no list
  // when none.
  HRESULT FindTests(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;
  // Removes a child folder (a node, a name or an index from 1):
  // DeleteTests VARIANT_TRUE removes its tests too, anything else moves
  // them to the unattached folder.
  HRESULT RemoveSubjectNode(VARIANT Node, VARIANT_BOOL DeleteTests) override;
  // Makes the node's folder a child of Parent (a node or a folder id);
  // 6100 with message 398 for a root or a target of -1 or -2.
  HRESULT Move(VARIANT Parent) override;
  // ---- ISubjectNode2: with a test filter, NewList and Child hold only the
  // sub-folders with tests of the filter (the whole way down to them);
  // FindChildNode looks only among those. Each node keeps its own filter.
  HRESULT get_TestFilter(BSTR* pVal) override;
  HRESULT put_TestFilter(BSTR newVal) override;
  // ---- _ISubjectNode3: FindChildren by the exact name.
  HRESULT FindChildrenExact(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) override;

 private:
  HRESULT SearchFolders(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, bool exact, IList** pList);
  HRESULT RemoveChild(const VARIANT& node, bool deleteTests);
  CBstr TestFilter();
  // The child-folder factory's list under the test filter; hierarchical
  // keeps the folders between this one and those with the tests.
  HRESULT FilteredChildren(bool hierarchical, CComPtr<IDispatch>& list);
  HRESULT Wrap(IDispatch* folder, IDispatch** node);
  // A list of nodes over the folders of a list, in order; other items are
  // skipped.
  HRESULT WrapList(IDispatch* folders, IList** nodes);
  HRESULT ProjectFolders(CComPtr<IDispatch>& folders);
  HRESULT ChildByValue(const VARIANT& node, CComPtr<IDispatch>& child);

  CComPtr<IDispatch> folder_;
  CComPtr<IDispatch> children_;
  CComPtr<IDispatch> projectFolders_;
  CRemApiLinkXPtr link_;
  // Held only to read or write the filter text.
  qv::locks::Mutex filterLock_{qv::locks::Rank::kLeaf, "subject node test filter"};
  CBstr testFilter_;
};

// Installs the node maker of the subject tree.
void InstallSubjectNodes();

}  // namespace qv::subject_nodes
