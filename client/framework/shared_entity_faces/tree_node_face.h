#pragma once
// The tree-node face (ISysTreeNode2) of entity automation classes, written
// once. W is the automation class (built on CQvSimpleKeyField, so it has
// InnerEntity(), ServerLink(), AutomationObject() and kNotAttached); it
// registers the face for late binding, lists it in its interface map and
// gives the members that differ between classes (name, Post, Refresh,
// AddNode, FindChildNode, Attribute, Type; CFactoryMadeNodeFace gives the
// three a node grown only through its factory refuses).
//
// CTreeNodeFace is the face of a node that may have children (folders);
// its entity is a CQvBaseTreeField. CLeafNodeFace is the face of an entity
// that sits in a tree but never has children; its entity is a
// CQvBaseChildField, and the child members answer without asking it.
#include "client/core/errors/global_errors.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/variant_list.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/key_entities/tree_entity.h"
#include "client/framework/subject_tree/tree_node_members.h"
#include "client/idl/tree_node.h"
#include "platform/com/dispatch_impl.h"

// What a folder and a leaf answer alike: path, parent, id, and the members
// neither carries out.
template <class W>
class CTreeNodeFaceBase : public IDispatchImpl<ISysTreeNode2> {
 public:
  HRESULT get_Path(BSTR* pVal) override {
    W& self = Self();
    const CLogRecord trace = WrapperTrace("get_Path", &self);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->get_Path(pVal, self.AutomationObject(), self.ServerLink());
  }
  HRESULT get_Father(IDispatch** pNode) override {
    W& self = Self();
    const CLogRecord trace = WrapperTrace("get_SysTreeNodeParent", &self);
    if (!pNode) return E_POINTER;
    *pNode = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return GetFatherNode(*self.InnerEntity(), self.AutomationObject(), self.ServerLink(), pNode);
  }
  HRESULT get_NodeID(LONG* pVal) override {
    W& self = Self();
    const CLogRecord trace = WrapperTrace("get_NodeID", &self);
    if (!pVal) return E_POINTER;
    *pVal = 0;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->GetNodeId(pVal);
  }
  // Nodes are removed through their factories, never through the tree.
  HRESULT RemoveNode(VARIANT) override { return E_NOTIMPL; }
  HRESULT FindChildren(BSTR, VARIANT_BOOL, BSTR, IList** pList) override {
    if (pList) *pList = nullptr;
    return E_NOTIMPL;
  }

 protected:
  ~CTreeNodeFaceBase() = default;
  W& Self() { return static_cast<W&>(*this); }
};

template <class W>
class CTreeNodeFace : public CTreeNodeFaceBase<W> {
 public:
  HRESULT get_Count(LONG* pVal) override {
    W& self = this->Self();
    const CLogRecord trace = WrapperTrace("get_Count", &self);
    if (!pVal) return E_POINTER;
    *pVal = 0;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->get_Count(pVal, self.AutomationObject(), self.ServerLink());
  }
  HRESULT get_Child(LONG Index, IDispatch** pNode) override {
    W& self = this->Self();
    const CLogRecord trace = WrapperTrace("get_Child", &self);
    if (!pNode) return E_POINTER;
    *pNode = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->get_Child(Index, pNode, self.AutomationObject(), self.ServerLink());
  }
  HRESULT NewList(IList** pList) override {
    W& self = this->Self();
    const CLogRecord trace = WrapperTrace("get_NewList", &self);
    if (!pList) return E_POINTER;
    *pList = nullptr;
    if (!self.InnerEntity()) return W::kNotAttached;
    return self.InnerEntity()->GetChildren(pList, self.AutomationObject(), self.ServerLink());
  }
  HRESULT get_DepthType(SHORT* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 2;
    return S_OK;
  }

 protected:
  ~CTreeNodeFace() = default;
};

template <class W>
class CLeafNodeFace : public CTreeNodeFaceBase<W> {
 public:
  HRESULT get_Count(LONG* pVal) override {
    W& self = this->Self();
    const CLogRecord trace = WrapperTrace("get_Count", &self);
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return S_OK;
  }
  HRESULT get_Child(LONG, IDispatch** pNode) override {
    W& self = this->Self();
    const CLogRecord trace = WrapperTrace("get_Child", &self);
    if (pNode) *pNode = nullptr;
    const GUID source = self.InnerEntity() ? self.InnerEntity()->TypeInfo().typeGuid : GUID{};
    return Global::MakeQvError(1023, u"Node has no children.", source, ISysTreeNode2::kIid);
  }
  HRESULT NewList(IList** pList) override {
    W& self = this->Self();
    const CLogRecord trace = WrapperTrace("get_NewList", &self);
    if (!pList) return E_POINTER;
    *pList = nullptr;
    return CVariantList::CreateList(pList);
  }
  HRESULT get_DepthType(SHORT* pVal) override {
    if (!pVal) return E_POINTER;
    *pVal = 0;
    return S_OK;
  }

 protected:
  ~CLeafNodeFace() = default;
};

// A named node's name (and string form): the text of its entity's name
// column, as a new BSTR, traced as "get_Name" for `traced`, the calling
// face. W is the automation class.
template <class W>
HRESULT ReadNodeName(W& self, const void* traced, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_Name", traced);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!self.InnerEntity()) return W::kNotAttached;
  CBstr text;
  const HRESULT hr = self.InnerEntity()->GetFieldString(self.InnerEntity()->GetNameColumn(), text);
  if (SUCCEEDED(hr)) *pVal = text.AllocSysString();
  return hr;
}

// The face of a node that is made, found and described through its factory
// and its own faces, never through the tree: adding and finding child nodes
// and the node's attribute are refused. NodeFace is the folder's or the
// leaf's face.
template <class W, template <class> class NodeFace>
class CFactoryMadeNodeFace : public NodeFace<W> {
 public:
  HRESULT AddNode(BSTR, IDispatch** pNode) override {
    if (pNode) *pNode = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindChildNode(BSTR, IDispatch** pNode) override {
    if (pNode) *pNode = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_Attribute(LONG* pVal) override {
    if (pVal) *pVal = 0;
    return E_NOTIMPL;
  }

 protected:
  ~CFactoryMadeNodeFace() = default;
};
