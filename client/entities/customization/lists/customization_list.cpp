/*
 * Keeps one customization list as a tree of nodes below a root, with an index from number to node
 * beside it. LoadNodes builds the tree from text; IsChanged and GetChanges walk it for marked
 * nodes, and after a commit PurgeDeleted and Renumber drop deleted nodes and give new ones their
 * final numbers. Both compare a node's change stamp with `upTo`, so later changes stay for the
 * next commit. The tree helpers take no lock, whereas the ICustomizationList2 methods hold the
 * context's lock while they touch the tree, so other callers of the helpers must see to it
 * themselves.
 */
#include "client/entities/customization/lists/customization_list.h"

#include <string>
#include <utility>
#include <vector>

#include "client/core/helpers/tree_node_name.h"
#include "client/core/records/frec.h"
#include "client/entities/customization/lists/list_errors.h"
#include "platform/text/case.h"

namespace qv::customization {

using namespace lists;

namespace {

std::u16string Decimal(long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// The node text names its fields by short keys; the key record maps each
// short key to its column.
class NodeFields {
 public:
  // The record's names are the short keys and its values the columns, so a pair is stored the
  // other way round: a=LS_NAME becomes (LS_NAME, a), and Value then reads "a" from a node's
  // fields.
  explicit NodeFields(const CFrec& keys) {
    for (int i = 0; i < keys.GetCount(); ++i) {
      shortKeys_.emplace_back(qv::core::TrimmedName(keys.GetValueAt(i)).Str(),
                              qv::core::TrimmedName(keys.GetNameAt(i)).Str());
    }
  }
  // The record's "FIELDS" value of a column; empty when the key record
  // or the record lacks it.
  CBstr Value(const CFrec& fields, std::u16string_view column) const {
    for (const auto& [name, key] : shortKeys_) {
      if (qv::text::EqualsNoCase(name, column)) return fields.Get(key);
    }
    return CBstr();
  }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> shortKeys_;  // column, short key
};

struct NodeRecord {
  LONG id = 0;
  CBstr name;
  CBstr system;
  CBstr order;
  bool isTemplate = false;
  bool hidden = false;
  LONG father = 0;
};

NodeRecord ReadNodeRecord(const CFrec& record, const NodeFields& keys) {
  CFrec fields;
  record.GetRecord(u"FIELDS", fields);
  // FIELDS is a record inside the record and is read before its values are looked up through the
  // short keys.
  fields.ReadRecord();
  NodeRecord node;
  node.id = record.GetLong(u"ID");
  node.name = keys.Value(fields, u"LS_NAME");
  node.system = keys.Value(fields, u"LS_SYSTEM");
  node.order = keys.Value(fields, u"LS_VIEW_ORDER");
  node.isTemplate = keys.Value(fields, u"IS_TEMPLATE").View().starts_with(u"Y") ||
                    keys.Value(fields, u"IS_TEMPLATE").View().starts_with(u"y");
  node.hidden = keys.Value(fields, u"HIDE_IN_CUST").View().starts_with(u"Y") ||
                keys.Value(fields, u"HIDE_IN_CUST").View().starts_with(u"y");
  // A one-field record serves to turn the father's text into a number with the same GetLong that
  // reads ID.
  CFrec father;
  father.Add(u"F", keys.Value(fields, u"LS_FATHER_ID"));
  node.father = father.GetLong(u"F");
  return node;
}

// The upper-cased first character of the system letter.
char16_t Letter(const CBstr& system) { return system.IsEmpty() ? u'\0' : qv::text::ToUpper(system.View()[0]); }
// S makes a node read-only and closed to children, R read-only but open to children; other
// letters, or none, restrict neither.
bool ReadOnlyOf(char16_t letter) { return letter == u'S' || letter == u'R'; }
bool CanAddChildOf(char16_t letter) { return letter != u'S'; }

HRESULT MakeNode(const std::shared_ptr<ListsContext>& context, const NodeRecord& record,
                 CCustomizationListNode::Ptr& node) {
  const char16_t letter = Letter(record.system);
  HRESULT hr =
      CCustomizationListNode::Make(context, record.id, record.name, ReadOnlyOf(letter), CanAddChildOf(letter), node);
  if (FAILED(hr)) return hr;
  node->SetTemplate(record.isTemplate);
  node->SetType(letter ? std::u16string_view(&letter, 1) : std::u16string_view());
  return S_OK;
}

}  // namespace

CCustomizationList::~CCustomizationList() {
  // The nodes may outlive the list in a client's hands: they forget it.
  for (auto& [number, node] : index_) {
    // A node that has since gone to another list keeps its link to that list.
    if (node->OwnerList() == this) node->SetList(nullptr);
  }
  if (root_ && root_->OwnerList() == this) root_->SetList(nullptr);
}

HRESULT CCustomizationList::Make(std::shared_ptr<ListsContext> context, Ptr& list) {
  list = nullptr;
  CComObject<CCustomizationList>* made = nullptr;
  const HRESULT hr = CComObject<CCustomizationList>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // CreateInstance returns an object without a reference; this assignment takes the first one.
  list = made;
  made->context_ = std::move(context);
  return S_OK;
}

void CCustomizationList::SetRoot(CCustomizationListNode::Ptr root) {
  root_ = std::move(root);
  if (!root_) return;
  root_->SetList(this);
  Register(root_.get());
}

const std::u16string& CCustomizationList::Name() const {
  static const std::u16string kNone;
  return root_ ? root_->Name() : kNone;
}

void CCustomizationList::Register(CCustomizationListNode* node) {
  // The index holds a reference of its own, and a node entered under a number already in use
  // replaces the earlier entry. The cast requires nodes that were made as CComObject.
  index_[node->Id()] = CCustomizationListNode::Ptr(static_cast<CComObject<CCustomizationListNode>*>(node));
}

void CCustomizationList::Unregister(CCustomizationListNode* node) {
  const auto found = index_.find(node->Id());
  // The entry under this number may belong to another node, so the pointer is compared too before
  // anything is erased.
  if (found != index_.end() && found->second.get() == node) {
    index_.erase(found);
    return;
  }
  // Its number changed after it was entered.
  for (auto it = index_.begin(); it != index_.end(); ++it) {
    if (it->second.get() == node) {
      index_.erase(it);
      return;
    }
  }
}

CCustomizationListNode* CCustomizationList::FindNumber(LONG id) const {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : found->second.get();
}

// Goes depth first from the root, with children pushed in reverse so that they are visited in
// order; when names repeat, the first in tree order wins. Nodes marked deleted are matched too.
CCustomizationListNode* CCustomizationList::FindName(std::u16string_view name) const {
  if (!root_) return nullptr;
  std::vector<CCustomizationListNode*> pending{root_.get()};
  while (!pending.empty()) {
    CCustomizationListNode* node = pending.back();
    pending.pop_back();
    if (qv::text::EqualsNoCase(node->Name(), name)) return node;
    const auto& children = node->ChildNodes();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  }
  return nullptr;
}

// The text's first record is the key map, the second the root, and the rest its descendants. If
// either of the first two is missing, the call fails with kUnexpected before the list is touched.
HRESULT CCustomizationList::LoadNodes(CBstr&& text) {
  CFrec reader(std::move(text));
  if (reader.ReadRecord() != 1) return Fail(kUnexpected, kEmptyParameterMessage);
  const NodeFields keys(reader);
  if (reader.ReadRecord() != 1) return Fail(kUnexpected, kEmptyParameterMessage);

  const NodeRecord rootRecord = ReadNodeRecord(reader, keys);
  CCustomizationListNode::Ptr root;
  HRESULT hr = MakeNode(context_, rootRecord, root);
  if (FAILED(hr)) return hr;
  root->SetHideInCust(rootRecord.hidden);
  if (!rootRecord.order.IsEmpty()) {
    CFrec order;
    order.Add(u"O", rootRecord.order);
    root->SetOrderLoaded(order.GetLong(u"O"));
  }
  SetRoot(root);

  // The records come in pre-order: each one's father is on the path from
  // the root to the record before it. A record whose father is not on
  // that path ends the list's tree.
  std::vector<CCustomizationListNode*> path{root.get()};
  // With records 1, 2 (father 1), 3 (father 2) and 4 (father 1), the path grows to 1-2-3; record 4
  // then pops 3 and 2 and is attached to 1.
  while (reader.ReadRecord() == 1) {
    const NodeRecord record = ReadNodeRecord(reader, keys);
    while (!path.empty() && path.back()->Id() != record.father) path.pop_back();
    if (path.empty()) break;
    CCustomizationListNode::Ptr node;
    hr = MakeNode(context_, record, node);
    if (FAILED(hr)) return hr;
    hr = path.back()->AttachChild(node.get());
    if (FAILED(hr)) return hr;
    // The mark is cleared after attaching, so that a freshly loaded node does not count as a
    // change.
    node->SetUpdated(false);
    path.push_back(node.get());
  }
  root->SetUpdated(false);
  return S_OK;
}

// New nodes carry negative numbers until the commit: a marked node 7 that is deleted counts as a
// change, a deleted node -3 does not.
bool CCustomizationList::IsChanged() const {
  if (!root_) return false;
  std::vector<const CCustomizationListNode*> pending{root_.get()};
  while (!pending.empty()) {
    const CCustomizationListNode* node = pending.back();
    pending.pop_back();
    // A new node deleted before it was ever sent is no change.
    if (node->IsUpdated() && (node->Id() >= 0 || !node->IsDeleted())) return true;
    for (const auto& child : node->ChildNodes()) pending.push_back(child.get());
  }
  return false;
}

// Writes one record per marked node, father before children, so that the row of a new child, which
// names its new father's negative number, comes after the father's own. The result is empty when
// nothing is marked.
CBstr CCustomizationList::GetChanges() const {
  CFrec out;
  if (!root_) return CBstr();
  std::vector<const CCustomizationListNode*> pending{root_.get()};
  bool any = false;
  while (!pending.empty()) {
    const CCustomizationListNode* node = pending.back();
    pending.pop_back();
    // A new node deleted before the commit is not sent, nor its subtree.
    if (node->Id() < 0 && node->IsDeleted()) continue;
    if (node->IsUpdated()) {
      const char16_t letter = node->SystemLetter();
      out.Add(u"ID", Decimal(node->Id()));
      out.Add(u"Deleted", node->IsDeleted() ? u"Y" : u"N");
      out.Add(u"LS_NAME", node->Name());
      out.Add(u"LS_SYSTEM", std::u16string_view(&letter, 1));
      out.Add(u"LS_FATHER_ID", Decimal(node->FatherNode() ? node->FatherNode()->Id() : 0));
      out.Add(u"LS_VIEW_ORDER", node->Order() == kOrderNotSet ? std::u16string() : Decimal(node->Order()));
      out.EndRecord();
      any = true;
    }
    const auto& children = node->ChildNodes();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  }
  return any ? out.TakeText() : CBstr();
}

void CCustomizationList::PurgeDeleted(std::uint64_t upTo) {
  if (!root_) return;
  // Post-order, so that a deleted node's deleted children go first.
  std::vector<std::pair<CCustomizationListNode*, bool>> pending{{root_.get(), false}};
  while (!pending.empty()) {
    // These are references into the vector, which emplace_back below may invalidate, so the
    // pointer is copied to `at` first.
    auto& [node, visited] = pending.back();
    if (!visited) {
      visited = true;
      CCustomizationListNode* const at = node;
      for (const auto& child : at->ChildNodes()) pending.emplace_back(child.get(), false);
      continue;
    }
    CCustomizationListNode* const done = node;
    pending.pop_back();
    // The root has no father and so is not purged here, even when it is marked deleted.
    CCustomizationListNode* const father = done->FatherNode();
    // A deletion made after the change text was read was not sent.
    if (!done->IsDeleted() || !father || done->ChangedAt() > upTo) continue;
    // Held until it is out of both the tree and the index.
    const CCustomizationListNode::Ptr keep(static_cast<CComObject<CCustomizationListNode>*>(done));
    Unregister(done);
    done->ReleaseChildren();
    done->SetList(nullptr);
    father->DetachChild(done);
    done->SetFatherQuiet(nullptr);
  }
}

// Nodes found in the map leave the index at once but return only after the walk. If 5 becomes 6
// and 6 becomes 5, entering the first at once would overwrite the other's entry. Each node is
// looked up once, so a new number is not mapped again.
void CCustomizationList::Renumber(const std::map<LONG, LONG>& numbers, std::uint64_t upTo) {
  if (!root_) return;
  std::vector<CCustomizationListNode*> renumbered;
  std::vector<CCustomizationListNode*> pending{root_.get()};
  while (!pending.empty()) {
    CCustomizationListNode* node = pending.back();
    pending.pop_back();
    const auto found = numbers.find(node->Id());
    if (found != numbers.end()) {
      // Out of the index under the old number first, back in under the new.
      Unregister(node);
      node->SetIdQuiet(found->second);
      renumbered.push_back(node);
    }
    // A change made after the change text was read was not sent: it stays
    // marked for the next commit.
    if (node->ChangedAt() <= upTo) node->SetUpdated(false);
    for (const auto& child : node->ChildNodes()) pending.push_back(child.get());
  }
  for (CCustomizationListNode* node : renumbered) Register(node);
}

// ---- ICustomizationList2

HRESULT CCustomizationList::get_RootNode(IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  const std::lock_guard guard(context_->lock);
  // A list without a root answers S_FALSE with a null node; otherwise the caller gets a reference
  // to release.
  if (!root_) return S_FALSE;
  *pNode = static_cast<IDispatchImpl<ICustomizationListNode3>*>(root_.get());
  (*pNode)->AddRef();
  return S_OK;
}

HRESULT CCustomizationList::get_Name(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    if (!root_) return S_FALSE;
    return TextOut(CBstr(root_->Name()), pVal);
  });
}

HRESULT CCustomizationList::Find(VARIANT Key, IDispatch** pNode) {
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    CCustomizationListNode* node = nullptr;
    // Text is matched against names by walking the tree, a VT_I4 against numbers through the
    // index. Other types, VT_I2 or a VT_BYREF variant among them, are refused rather than
    // converted.
    if (Key.vt == VT_BSTR) {
      node = FindName(CBstr(Key.bstrVal).View());
    } else if (Key.vt == VT_I4) {
      node = FindNumber(Key.lVal);
    } else {
      return E_INVALIDARG;
    }
    if (!node) return S_FALSE;
    *pNode = static_cast<IDispatchImpl<ICustomizationListNode3>*>(node);
    (*pNode)->AddRef();
    return S_OK;
  });
}

HRESULT CCustomizationList::get_Deleted(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  const std::lock_guard guard(context_->lock);
  if (!root_) return S_FALSE;
  *pVal = root_->IsDeleted() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationList::put_Deleted(VARIANT_BOOL newVal) {
  return Guarded([&]() -> HRESULT {
    const std::lock_guard guard(context_->lock);
    // Without a root there is nothing to mark, and unlike the getters this answers S_OK.
    if (!root_) return S_OK;
    return root_->SetDeletedMark(newVal != VARIANT_FALSE);
  });
}

HRESULT CCustomizationList::get_IsTemplate(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  const std::lock_guard guard(context_->lock);
  if (!root_) return S_FALSE;
  *pVal = root_->IsTemplateNode() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CCustomizationList::get_Type(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The lock covers only the copying of the pointer; the reference held here keeps the root alive
  // while its get_Type runs outside the lock.
  CComPtr<CComObject<CCustomizationListNode>> root;
  {
    const std::lock_guard guard(context_->lock);
    if (!root_) return S_FALSE;
    root = root_;
  }
  return root->get_Type(pVal);
}

}  // namespace qv::customization
