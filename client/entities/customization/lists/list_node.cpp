/*
 * Implements the nodes of a list's tree: lookup, insertion in view order, moves, renaming and
 * deletion marks. AddChild and put_Father end in AttachChild, which refuses duplicates and cycles
 * and keeps father_, list_ and the list's index in step. Deleting sets marks through
 * SetDeletedMark, and the nodes stay in children_ until the purge after a commit. A father holds
 * references to its children, while father_ and list_ are plain pointers that must be cleared or
 * replaced before their target goes. Client calls that touch the tree take the context's lock and
 * then use helpers such as FindChild and MoveTo, which expect it to be held.
 */
#include "client/entities/customization/lists/list_node.h"

#include <algorithm>
#include <string>
#include <utility>

#include "client/core/helpers/tree_node_name.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/lists/customization_list.h"
#include "client/entities/customization/lists/customization_lists.h"
#include "client/entities/customization/lists/list_errors.h"
#include "platform/text/case.h"

namespace qv::customization {

using namespace lists;

namespace {

bool IsLower(char16_t c) { return qv::text::ToUpper(c) != c; }

// The view order of two children: Order, then the name as a reader sorts
// it (letters alike whatever their case, then lower case first); 0 only
// for equal orders and exactly equal names.
int CompareChildren(LONG orderA, std::u16string_view a, LONG orderB, std::u16string_view b) {
  // Order decides before the name: order 1 with "z" comes before order 2 with "a".
  if (orderA != orderB) return orderA < orderB ? -1 : 1;
  const auto folded = qv::text::CompareNoCase(a, b);
  if (folded != 0) return folded < 0 ? -1 : 1;
  // The names now differ at most in case, so the first unequal letter decides: for "apple" and
  // "Apple" it is a lower-case a on the left, which gives -1.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return IsLower(a[i]) ? -1 : 1;
  }
  return 0;
}

std::u16string Decimal(long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Tests the output pointer for the boolean getters, which pass it on unchecked.
HRESULT Bool(bool value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

CCustomizationListNode::~CCustomizationListNode() {
  // Nobody holds this node any more, so it takes no lock (its last
  // release may come under any other lock). Children that only this node
  // holds give their own children to the walk before they go, so a deep
  // tree is released without a deep chain of destructors.
  std::vector<Ptr> pending = std::move(children_);
  // A child that a client still holds outlives this node, so its pointer back here has to be
  // cleared.
  for (Ptr& child : pending) {
    if (child->father_ == this) child->father_ = nullptr;
  }
  while (!pending.empty()) {
    Ptr child = std::move(pending.back());
    pending.pop_back();
    if (child->qv_ref_.load() != 1) continue;  // someone else keeps it, subtree and all
    // A count of 1 means the walk holds the last reference and the child goes at the end of this
    // pass, so its children move to the walk first.
    for (Ptr& grandchild : child->children_) {
      if (grandchild->father_ == child.get()) grandchild->father_ = nullptr;
      pending.push_back(std::move(grandchild));
    }
    // The pointers left behind were moved from; the child's own destructor would read through them
    // if they stayed.
    child->children_.clear();
  }
}

// The new node belongs to no tree yet; AttachChild gives it its father and its list.
HRESULT CCustomizationListNode::Make(std::shared_ptr<ListsContext> context, LONG id, const CBstr& name,
                                     bool readOnly, bool canAddChild, Ptr& node) {
  node = nullptr;
  CComObject<CCustomizationListNode>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationListNode>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  node = made;
  made->context_ = std::move(context);
  made->id_ = id;
  made->name_ = name.Str();
  made->readOnly_ = readOnly;
  made->canAddChild_ = canAddChild;
  return S_OK;
}

// Gives null for a null pointer, for an object that is not a node, and for a node of another
// collection, whose tree is under another lock.
CCustomizationListNode* CCustomizationListNode::FromDispatch(IDispatch* object, const ListsContext& context) {
  auto* node = dynamic_cast<CCustomizationListNode*>(object);
  return node && node->context_.get() == &context ? node : nullptr;
}

// canAddChild_ matters only for a read-only node: read-only gives R when children may be added and
// S when not, while any other node gives A.
char16_t CCustomizationListNode::SystemLetter() const {
  if (readOnly_) return canAddChild_ ? u'R' : u'S';
  return u'A';
}

// A null node is an answer, not an error: the caller gets S_OK with a null pointer.
HRESULT CCustomizationListNode::ReturnNode(CCustomizationListNode* node, IDispatch** out) {
  *out = nullptr;
  if (!node) return S_OK;
  *out = static_cast<IDispatchImpl<ICustomizationListNode3>*>(node);
  (*out)->AddRef();
  return S_OK;
}

// The owner is null once the collection is gone, and then backslashes are refused.
bool CCustomizationListNode::SlashAllowed() const { return context_->owner && context_->owner->SlashesAllowed(); }

CCustomizationListNode* CCustomizationListNode::FindChild(std::u16string_view name, bool liveOnly) const {
  for (const Ptr& child : children_) {
    if (liveOnly && child->deleted_) continue;
    if (qv::text::EqualsNoCase(child->name_, name)) return child.get();
  }
  return nullptr;
}

// Takes the child only out of children_; its father_, its list and the index stay as they were.
// The erased reference may be the last one, so the caller has to hold the child, as MoveTo does.
bool CCustomizationListNode::DetachChild(CCustomizationListNode* child) {
  const auto found = std::find_if(children_.begin(), children_.end(), [&](const Ptr& p) { return p.get() == child; });
  if (found == children_.end()) return false;
  children_.erase(found);
  return true;
}

HRESULT CCustomizationListNode::AttachChild(CCustomizationListNode* child) {
  if (deleted_) return Fail(kGeneralError, kDeletedParentMessage);
  if (!child || child == this) return Fail(kGeneralError, kIllegalActionMessage);
  // A node that has children must not come under its own subtree.
  if (!child->children_.empty()) {
    // The walk can start at the father, because the child being this node was refused above.
    for (const CCustomizationListNode* up = father_; up; up = up->father_) {
      if (up == child) return Fail(kGeneralError, kIllegalActionMessage);
    }
  }
  // Where it goes: after every child that sorts before or with it. A child
  // of the same order and name is a duplicate, refused before anything
  // is registered.
  auto place = children_.end();
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == child) return Fail(kDuplicateName, kSameNameMessage);
    const int order = CompareChildren((*it)->order_, (*it)->name_, child->order_, child->name_);
    if (order == 0) return Fail(kDuplicateName, kSameNameMessage);
    // The first child that sorts after the new one marks the place: with orders 1, 3, 3 and a new
    // order of 2, that is the second child. The scan still goes on, since children_ is not sorted
    // again when an order or name is set, and a duplicate may sit further on.
    if (order > 0 && place == children_.end()) place = it;
  }
  // Children usually come in view order, so the scan above is the common
  // case's only cost; a binary search would not change what the load costs.
  children_.insert(place, Ptr(static_cast<CComObject<CCustomizationListNode>*>(child)));
  if (child->list_ != list_) {
    // The subtree changes lists: its numbers go with it.
    std::vector<CCustomizationListNode*> pending{child};
    while (!pending.empty()) {
      CCustomizationListNode* node = pending.back();
      pending.pop_back();
      // Unregister has to come before list_ changes, or the old list could no longer be reached. A
      // node joining its first list has none to leave.
      if (node->list_) node->list_->Unregister(node);
      node->list_ = list_;
      if (list_) list_->Register(node);
      for (const Ptr& below : node->children_) pending.push_back(below.get());
    }
  }
  child->father_ = this;
  child->MarkUpdated();
  return S_OK;
}

HRESULT CCustomizationListNode::SetDeletedMark(bool deleted) {
  if (deleted == deleted_) return S_OK;
  // Under a deleted father the mark cannot change, so a deleted subtree is revived from the top
  // down.
  if (father_ && father_->deleted_) return Fail(kGeneralError, kIllegalActionMessage);
  if (deleted) {
    // A stack of its own replaces recursion, so a deep tree does not use up the call stack.
    std::vector<CCustomizationListNode*> pending;
    for (const Ptr& child : children_) pending.push_back(child.get());
    while (!pending.empty()) {
      CCustomizationListNode* node = pending.back();
      pending.pop_back();
      if (!node->deleted_) {
        node->deleted_ = true;
        node->MarkUpdated();
      }
      for (const Ptr& below : node->children_) pending.push_back(below.get());
    }
  }
  // Reviving clears the mark of this node alone; the nodes that were deleted along with it stay
  // deleted.
  deleted_ = deleted;
  MarkUpdated();
  return S_OK;
}

void CCustomizationListNode::ReleaseChildren() {
  for (Ptr& child : children_) {
    if (child->father_ == this) child->father_ = nullptr;
  }
  // children_ is emptied before the references are dropped, so a node being released is not seen
  // through it. The children go when gone leaves scope.
  std::vector<Ptr> gone = std::move(children_);
  children_.clear();
}

HRESULT CCustomizationListNode::AddChildByName(const CBstr& name, IDispatch** pNode) {
  CBstr trimmed(name);
  HRESULT hr = CTreeNodeName::ValidateAllowingBackslash(trimmed, SlashAllowed());
  if (FAILED(hr)) return hr;
  // Deleted children are searched as well: a deleted one of the name is revived with its old
  // number, and only a live one is a duplicate.
  if (CCustomizationListNode* existing = FindChild(trimmed.View(), false)) {
    if (!existing->deleted_) return Fail(kDuplicateName, kSameNameMessage);
    existing->deleted_ = false;
    existing->MarkUpdated();
    return ReturnNode(existing, pNode);
  }
  Ptr made;
  hr = Make(context_, context_->NextTemporaryNumber(), trimmed, false, true, made);
  if (FAILED(hr)) return hr;
  made->MarkUpdated();
  hr = AttachChild(made.get());
  if (FAILED(hr)) return hr;
  return ReturnNode(made.get(), pNode);
}

// ---- ICustomizationListNode

HRESULT CCustomizationListNode::AddChild(VARIANT Key, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    if (deleted_) return Fail(kGeneralError, kDeletedParentMessage);
    if (Key.vt == VT_BSTR) return AddChildByName(CBstr(Key.bstrVal), pNode);
    if (Key.vt != VT_DISPATCH) return E_INVALIDARG;
    CCustomizationListNode* node = FromDispatch(Key.pdispVal, *context_);
    if (!node) return E_INVALIDARG;
    // A list's root stays its list's root.
    if (node->list_ && node->list_->Root() == node) return Fail(kGeneralError, kIllegalActionMessage);
    // A node that is already a child here is found by its own name and is returned unmoved.
    if (!FindChild(node->name_, false)) {
      CCustomizationListNode* const old = node->father_;
      if (old && old != this) {
        // Attached elsewhere: it moves here, subtree and all.
        const HRESULT hr = node->MoveTo(this);
        if (FAILED(hr)) return hr;
      } else {
        const HRESULT hr = AttachChild(node);
        if (FAILED(hr)) return hr;
      }
    }
    return ReturnNode(node, pNode);
  });
}

HRESULT CCustomizationListNode::RemoveChild(VARIANT Key) {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    if (deleted_) return Fail(kDeletedNode, kDeletedNodeMessage);
    CCustomizationListNode* target = nullptr;
    if (Key.vt == VT_BSTR) {
      target = FindChild(CBstr(Key.bstrVal).View(), true);
    } else if (Key.vt == VT_DISPATCH) {
      CCustomizationListNode* node = FromDispatch(Key.pdispVal, *context_);
      if (!node) return E_INVALIDARG;
      // Only this node's own child is marked, never another node that
      // happens to carry the same name.
      if (FindChild(node->name_, true) == node) target = node;
    } else {
      return E_INVALIDARG;
    }
    // The child is only marked and stays in children_. Finding none is no error, and this node is
    // marked changed in that case too.
    if (target) {
      const HRESULT hr = target->SetDeletedMark(true);
      if (FAILED(hr)) return hr;
    }
    MarkUpdated();
    return S_OK;
  });
}

HRESULT CCustomizationListNode::get_Child(BSTR Name, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    // A missing or deleted child gives S_OK with a null node.
    return ReturnNode(FindChild(CBstr(Name).View(), true), pNode);
  });
}

HRESULT CCustomizationListNode::get_Children(IList** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  return Guarded([&]() -> HRESULT {
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    const std::lock_guard guard(context_->lock);
    // Deleted children are included, and the list is a snapshot that later additions do not
    // change.
    for (const Ptr& child : children_) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      // item borrows the pointer without a reference of its own, so it must not be passed to
      // VariantClear.
      item.pdispVal = static_cast<IDispatchImpl<ICustomizationListNode3>*>(child.get());
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pList = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationListNode::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    return TextOut(CBstr(name_), pVal);
  });
}

HRESULT CCustomizationListNode::NameClash(const CBstr& newName) const {
  if (father_) {
    const CCustomizationListNode* same = father_->FindChild(newName.View(), true);
    if (same && same != this) return Fail(kGeneralError, kSameNameMessage);
    return S_OK;
  }
  // A root carries its list's name, which no other live list may hold.
  if (!list_ || !context_->owner) return S_OK;
  const CCustomizationList* same = context_->owner->FindLive(newName.View());
  if (same && same != list_) return Fail(kGeneralError, u"The list name already exists.");
  return S_OK;
}

HRESULT CCustomizationListNode::put_Name(BSTR newVal) {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    if (deleted_) return Fail(kDeletedNode, kDeletedNodeMessage);
    const CBstr given(newVal);
    const CBstr trimmed = qv::core::TrimmedName(given);
    if (trimmed.Str() == name_) return S_OK;
    // A rename that changes only case, such as Red to RED, skips the clash test, since names are
    // compared without case.
    if (!qv::text::EqualsNoCase(trimmed.View(), name_)) {
      const HRESULT hr = NameClash(given);
      if (FAILED(hr)) return hr;
    }
    name_ = given.Str();
    MarkUpdated();
    return S_OK;
  });
}

HRESULT CCustomizationListNode::get_ID(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = id_;
  return S_OK;
}

HRESULT CCustomizationListNode::put_ID(LONG newVal) {
  const std::lock_guard guard(context_->lock);
  if (deleted_) return Fail(kDeletedNode, kDeletedNodesMessage);
  id_ = newVal;
  MarkUpdated();
  return S_OK;
}

HRESULT CCustomizationListNode::get_Father(IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  const std::lock_guard guard(context_->lock);
  // A root, or a node not attached yet, gives S_OK with a null father.
  return ReturnNode(father_, pNode);
}

HRESULT CCustomizationListNode::MoveTo(CCustomizationListNode* father) {
  if (father->deleted_) return Fail(kGeneralError, kDeletedParentMessage);
  // Starting at the new father itself refuses both a move under this node and one under any node
  // below it, before anything is detached.
  for (const CCustomizationListNode* up = father; up; up = up->father_) {
    if (up == this) return Fail(kGeneralError, kIllegalActionMessage);
  }
  if (father->FindChild(name_, true)) return Fail(kDuplicateName, kSameNameMessage);
  // Held while it changes fathers, since the old father's reference may be
  // the last one.
  const Ptr keep(static_cast<CComObject<CCustomizationListNode>*>(this));
  CCustomizationListNode* const old = father_;
  if (old) old->DetachChild(this);
  const HRESULT hr = father->AttachChild(this);
  // This can still fail: the name check above skips deleted children, but AttachChild refuses one
  // of equal order and exactly equal name. The node then goes back under its old father, at the
  // place its order gives.
  if (FAILED(hr)) {
    if (old) old->AttachChild(this);
    father_ = old;
    return hr;
  }
  return S_OK;
}

HRESULT CCustomizationListNode::put_Father(IDispatch* newVal) {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    if (deleted_) return Fail(kDeletedNode, kDeletedNodesMessage);
    if (!newVal) {
      // A node in a tree cannot be left without a father: it would drop
      // out of the tree with its subtree.
      if (father_) return Fail(kGeneralError, kIllegalActionMessage);
      MarkUpdated();
      return S_OK;
    }
    CCustomizationListNode* father = FromDispatch(newVal, *context_);
    if (!father) return E_INVALIDARG;
    // Setting the father it already has moves nothing and only marks the node changed.
    if (father != father_) {
      const HRESULT hr = MoveTo(father);
      if (FAILED(hr)) return hr;
    }
    MarkUpdated();
    return S_OK;
  });
}

HRESULT CCustomizationListNode::get_CanAddChild(VARIANT_BOOL* pVal) {
  const std::lock_guard guard(context_->lock);
  return Bool(canAddChild_, pVal);
}

HRESULT CCustomizationListNode::get_ReadOnly(VARIANT_BOOL* pVal) {
  const std::lock_guard guard(context_->lock);
  return Bool(readOnly_, pVal);
}

HRESULT CCustomizationListNode::get_List(IDispatch** pList) {
  if (!pList) return E_POINTER;
  *pList = nullptr;
  const std::lock_guard guard(context_->lock);
  // A node in no list answers S_FALSE, which is still a success code.
  if (!list_) return S_FALSE;
  *pList = static_cast<IDispatchImpl<ICustomizationList2>*>(list_);
  (*pList)->AddRef();
  return S_OK;
}

HRESULT CCustomizationListNode::get_ChildrenCount(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = static_cast<LONG>(children_.size());
  return S_OK;
}

HRESULT CCustomizationListNode::get_Updated(VARIANT_BOOL* pVal) {
  const std::lock_guard guard(context_->lock);
  return Bool(updated_, pVal);
}

HRESULT CCustomizationListNode::put_Updated(VARIANT_BOOL newVal) {
  const std::lock_guard guard(context_->lock);
  if (deleted_) return Fail(kDeletedNode, kDeletedNodesMessage);
  updated_ = newVal != VARIANT_FALSE;
  // A new tick is taken even when the mark is cleared, so a commit whose text was read earlier
  // does not cover this call.
  changedAt_ = context_->NextChange();
  return S_OK;
}

HRESULT CCustomizationListNode::get_Deleted(VARIANT_BOOL* pVal) {
  const std::lock_guard guard(context_->lock);
  return Bool(deleted_, pVal);
}

HRESULT CCustomizationListNode::put_Deleted(VARIANT_BOOL newVal) {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    return SetDeletedMark(newVal != VARIANT_FALSE);
  });
}

HRESULT CCustomizationListNode::get_Order(LONG* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  *pVal = order_;
  return S_OK;
}

HRESULT CCustomizationListNode::put_Order(LONG newVal) {
  const std::lock_guard guard(context_->lock);
  if (deleted_) return Fail(kDeletedNode, kDeletedNodesMessage);
  order_ = newVal;
  MarkUpdated();
  return S_OK;
}

HRESULT CCustomizationListNode::get_IsTemplate(VARIANT_BOOL* pVal) {
  const std::lock_guard guard(context_->lock);
  return Bool(isTemplate_, pVal);
}

HRESULT CCustomizationListNode::get_Type(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    return TextOut(CBstr(Decimal(static_cast<long>(type_))), pVal);
  });
}

HRESULT CCustomizationListNode::get_IsHideInCust(VARIANT_BOOL* pVal) {
  const std::lock_guard guard(context_->lock);
  return Bool(hideInCust_, pVal);
}

// ---- ISysTreeNode

HRESULT CCustomizationListNode::get_NodeID(LONG* pVal) { return get_ID(pVal); }

HRESULT CCustomizationListNode::get_Child(LONG Index, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    // Index counts from 1 and includes deleted children: with three of them, 1 gives children_[0],
    // 4 is out of range, and 0 or less gives E_INVALIDARG. A node without children gives the same
    // error for every index.
    if (children_.empty()) return Fail(kNodeIndex, kNoChildrenMessage);
    if (Index > static_cast<LONG>(children_.size())) return Fail(kNodeIndex, kChildOutOfRangeMessage);
    if (Index < 1) return E_INVALIDARG;
    return ReturnNode(children_[static_cast<std::size_t>(Index - 1)].get(), pNode);
  });
}

HRESULT CCustomizationListNode::get_Count(LONG* pVal) { return get_ChildrenCount(pVal); }

HRESULT CCustomizationListNode::NewList(IList** pList) { return get_Children(pList); }

HRESULT CCustomizationListNode::get_DepthType(short* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(context_->lock);
  // Remembered from the first call, as tree controls expect.
  if (depthType_ < 0) {
    // 0 means no children, 1 children but no grandchildren, 2 at least one grandchild; deleted
    // nodes count too. The first child that has children settles it, so the loop ends there.
    depthType_ = 0;
    for (const Ptr& child : children_) {
      depthType_ = 1;
      if (!child->children_.empty()) {
        depthType_ = 2;
        break;
      }
    }
  }
  *pVal = depthType_;
  return S_OK;
}

HRESULT CCustomizationListNode::get_Path(BSTR* pVal) {
  // The output is cleared even though the call fails, so the caller does not release a stray
  // pointer.
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationListNode::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationListNode::RemoveNode(VARIANT) { return E_NOTIMPL; }
HRESULT CCustomizationListNode::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationListNode::FindChildren(BSTR, VARIANT_BOOL, BSTR, IList** pList) {
  if (pList) *pList = nullptr;
  return E_NOTIMPL;
}
HRESULT CCustomizationListNode::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}
HRESULT CCustomizationListNode::Post() { return E_NOTIMPL; }
HRESULT CCustomizationListNode::Refresh() { return E_NOTIMPL; }

}  // namespace qv::customization
