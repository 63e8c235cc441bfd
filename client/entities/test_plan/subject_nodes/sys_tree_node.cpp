/*
 * Answers as a fixed item whose one child is the subject root's node handed to Create. Its child,
 * list and search members lead back to that same object, so the test filter set there still
 * counts. Members that would rename, add, remove, post or refresh do nothing and return S_FALSE,
 * which FAILED does not catch. This object holds a reference to the subject root's node, which
 * keeps none in return, so the two form no cycle.
 */
#include "client/entities/test_plan/subject_nodes/sys_tree_node.h"

#include <algorithm>
#include <cctype>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/variant_list.h"

namespace qv::subject_nodes {
namespace {

// Asks whether the pattern contains the word, not whether the word fits the pattern: "Old
// SUBJECTS" passes, "Subj" does not.
bool HoldsSubject(const CBstr& pattern) {
  std::u16string text = pattern.Str();
  for (char16_t& c : text) {
    // std::tolower is defined only for unsigned char values and EOF, so characters beyond ASCII
    // are left as they are.
    if (c < 128) c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
  }
  return text.find(u"subject") != std::u16string::npos;
}

}  // namespace

HRESULT CSysTreeNode::Create(ISysTreeNode* subjectRoot, IDispatch** node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  // Refused here because the other methods use subjectRoot_ without a null check.
  if (!subjectRoot) return E_POINTER;
  CComObject<CSysTreeNode>* made = nullptr;
  const HRESULT hr = CComObject<CSysTreeNode>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->subjectRoot_ = subjectRoot;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(node));
}

// A null BSTR counts as an empty string in Automation, so S_OK without a text is a complete
// answer.
HRESULT CSysTreeNode::get_Name(BSTR* pVal) {
  if (pVal) *pVal = nullptr;
  return S_OK;
}

HRESULT CSysTreeNode::put_Name(BSTR) { return S_FALSE; }

HRESULT CSysTreeNode::get_NodeID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  return S_OK;
}

// A walk up the tree ends here with an error, not with S_OK and a null node.
HRESULT CSysTreeNode::get_Father(IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return Global::MakeQvError(QvOLE_INVALIDNODEID, GUID_NULL, IID_ISysTreeNode);
}

HRESULT CSysTreeNode::get_Child(LONG Index, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  if (Index != 1) return Global::MakeQvError(QvOLE_NONODE, GUID_NULL, IID_ISysTreeNode);
  return subjectRoot_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pNode));
}

HRESULT CSysTreeNode::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 1;
  return S_OK;
}

HRESULT CSysTreeNode::get_Path(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  return TextOut(CBstr(), pVal);
}

// The callers have already checked and cleared pList.
HRESULT CSysTreeNode::ListOfRoot(IList** pList) {
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  VARIANT root;
  VariantInit(&root);
  root.vt = VT_DISPATCH;
  // The pointer is borrowed without AddRef, so root must not be cleared: that would release a
  // reference subjectRoot_ still holds.
  root.pdispVal = subjectRoot_.get();
  if (FAILED(hr = list->Add(root))) return hr;
  *pList = list.Detach();
  return S_OK;
}

HRESULT CSysTreeNode::NewList(IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return ListOfRoot(pList);
}

HRESULT CSysTreeNode::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return S_FALSE;
}

HRESULT CSysTreeNode::RemoveNode(VARIANT) { return S_FALSE; }

HRESULT CSysTreeNode::FindChildNode(BSTR ChildName, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  if (CBstr(ChildName).EqualsNoCase(CBstr(u"Subject"))) {
    return subjectRoot_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pNode));
  }
  return subjectRoot_->FindChildNode(ChildName, pNode);
}

HRESULT CSysTreeNode::FindChildren(BSTR Pattern, VARIANT_BOOL MatchCase, BSTR Filter, IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  // A match answers with the subject root alone; MatchCase and Filter are not looked at, and the
  // folders below are not searched.
  if (HoldsSubject(CBstr(Pattern))) return ListOfRoot(pList);
  return subjectRoot_->FindChildren(Pattern, MatchCase, Filter, pList);
}

HRESULT CSysTreeNode::get_Attribute(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 1;
  return S_OK;
}

HRESULT CSysTreeNode::Post() { return S_FALSE; }

HRESULT CSysTreeNode::Refresh() { return S_FALSE; }

HRESULT CSysTreeNode::get_DepthType(short* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 2;
  return S_OK;
}

}  // namespace qv::subject_nodes
