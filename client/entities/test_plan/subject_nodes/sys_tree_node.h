#pragma once
// CSysTreeNode: the system root above the subject root. It holds the
// subject root's node that made it, so that its child, list and search
// members answer with that node.
#include "client/idl/tree_node.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::subject_nodes {

class [[gnu::visibility("hidden")]] CSysTreeNode : public CComObjectRootEx<CComMultiThreadModel>,
                                                   public IDispatchImpl<ISysTreeNode>,
                                                   public ISupportErrorInfoImpl<&IID_ISysTreeNode> {
 public:
  QV_INTERFACE_MAP_BEGIN(CSysTreeNode)
    QV_INTERFACE(ISysTreeNode)
    QV_INTERFACE_AS(IDispatch, ISysTreeNode)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // E_POINTER without the subject root's node.
  static HRESULT Create(ISysTreeNode* subjectRoot, IDispatch** node);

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

 private:
  HRESULT ListOfRoot(IList** pList);

  CComPtr<ISysTreeNode> subjectRoot_;
};

}  // namespace qv::subject_nodes
