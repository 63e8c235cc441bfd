// What the nodes of a tree do among themselves: their identity, their
// sub-folder lists (read, filed, moved) and the search of a sub-folder by
// name. Each may throw qv::ComError; the tree's lock is taken only around
// the node's own state, never across a server request or a field read.
#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/project/subscription_registry.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/entity_folders/folder_entity.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/entities/libraries/entity_folders/folder_node.h"
#include "client/entities/libraries/entity_folders/folder_records.h"
#include "client/entities/libraries/entity_folders/folder_tree_data.h"
#include "platform/errors/com_error.h"
#include "platform/system/critical_section.h"
#include "platform/text/case.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kNodeError = 1023;
constexpr LONG kInvalidProjectData = 5010;

// Appends the node to the list as a dispatch item.
void Append(IList* list, IDispatch* node) {
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = node;
  ThrowIfFailed(list->Add(item));
}

// The position from 1 of the folder of the id in the list; 0 when absent.
LONG PositionOf(IList* list, LONG id) {
  const LONG count = CountOf(list);
  for (LONG index = 1; index <= count; ++index) {
    LONG itemId = 0;
    ThrowIfFailed(FolderAt(list, index)->get_NodeID(&itemId));
    if (itemId == id) return index;
  }
  return 0;
}

std::u16string_view Trimmed(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

HRESULT CEntityFolderNode::Make(const FolderTree& tree, NodePtr& node) {
  CComObject<CEntityFolderNode>* made = nullptr;
  const HRESULT hr = CComObject<CEntityFolderNode>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  node = made;
  made->tree_ = tree;
  made->links_ = LinksOf(*tree.registry);
  // None once the project shut down: a node still held makes no more.
  if (!made->links_) {
    return Global::MakeQvError(kInvalidProjectData, u"Invalid project data pointer.", *tree.kind->folderClsid,
                               IID_IBaseEntityFolder);
  }
  return S_OK;
}

CEntityFolderNode* CEntityFolderNode::FromUnknown(IUnknown* object) {
  if (!object) return nullptr;
  CComPtr<_IBaseEntityFolder> face;
  if (FAILED(object->QueryInterface(IID__IBaseEntityFolder, reinterpret_cast<void**>(&face)))) return nullptr;
  return dynamic_cast<CEntityFolderNode*>(face.get());
}

void CEntityFolderNode::InitNode(const CRemApiLinkXPtr& link, LONG id, LONG sons, LONG father, const CBstr& name) {
  const std::shared_ptr<CFolderFieldSets> sets = FieldSetsOf(*tree_.registry);
  if (!sets) ThrowComError(E_UNEXPECTED);
  CFolderFieldSets::Sets loaded;
  ThrowIfFailed(sets->Load(*tree_.kind, link, loaded));
  std::shared_ptr<CFolderEntity> entity = entity_;
  if (!entity) {
    ThrowIfFailed(CFolderEntity::Make(*tree_.kind, link, loaded, entity));
  } else {
    entity->Relink(link);
  }
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  ThrowIfFailed(entity->InitializeEntity(link, false, false, false, key));
  {
    const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
    link_ = link;
    id_ = id;
    sons_ = sons;
    father_ = father;
    name_ = name;
    fieldSets_ = loaded;
    entity_ = entity;
    initialized_ = true;
  }
  entity->Subscribe(CKeyedText{});
  ThrowIfFailed(tree_.registry->AddNode(id, static_cast<_IBaseEntityFolder*>(this)));
}

CRemApiLinkXPtr CEntityFolderNode::Link() {
  CRemApiLinkXPtr own;
  {
    const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
    own = link_;
  }
  CRemApiLinkXPtr link;
  if (!links_->LinkFor(own, link)) Raise(tree_, kInvalidProjectData, u"Invalid project data pointer.");
  if (link.Context() == own.Context()) return own;
  if (entity_) entity_->Relink(link);
  const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
  link_ = link;
  return link;
}

CFolderEntity& CEntityFolderNode::Entity() {
  Link();
  return *entity_;
}

CBstr CEntityFolderNode::Name() {
  const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
  return name_;
}

bool CEntityFolderNode::Initialized() {
  const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
  return initialized_;
}

CComPtr<IList> CEntityFolderNode::SubNodes() {
  LONG sons = 0;
  {
    const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
    if (subNodes_) return subNodes_;
    sons = sons_;
  }
  return BuildSubNodes(sons);
}

CComPtr<IList> CEntityFolderNode::BuildSubNodes(LONG sons) {
  const FolderKind& kind = *tree_.kind;
  const CRemApiLinkXPtr link = Link();
  std::vector<FolderRecord> records;
  if (sons != 0) {
    CFrec request;
    request.Add(u"FIELDS", SystemFieldNames(fieldSets_));
    request.AddLong(u"OWNER_ID", id_);
    request.Add(u"TABLE_NAME", kind.table);
    CFrec answer(NamedServerCall(link, u"GetSimpleKeyEntity", request.WriteText()));
    while (answer.ReadRecord() == 1) records.push_back(ReadFolderRecord(kind, answer));
  }
  CComPtr<IList> list;
  ThrowIfFailed(CVariantList::CreateList(&list));
  for (const FolderRecord& record : records) {
    if (record.id == 0) Raise(tree_, kNodeError, u"Tree node does not exist.");
    if (record.id == id_) {
      {
        const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
        sons_ = record.sons;
        name_ = record.name;
      }
      SetNodeData(record.fields);
      continue;
    }
    NodePtr node = RegisteredNode(tree_, record.id);
    if (node) {
      node->SetNodeData(record.fields);
    } else {
      ThrowIfFailed(Make(tree_, node));
      node->InitNode(link, record.id, record.sons, record.father, record.name);
      node->SetNodeData(record.fields);
      // Another thread may have registered the id first: its node is the
      // folder's.
      if (NodePtr kept = RegisteredNode(tree_, record.id)) node = kept;
    }
    if (record.father == id_) Append(list.get(), node->Self());
  }
  {
    const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
    if (!subNodes_) {
      subNodes_ = list;
    } else {
      // Sub-folders were filed under the node while the request ran: the
      // node keeps that list and takes the ones it lacks.
      const LONG count = CountOf(list.get());
      for (LONG index = 1; index <= count; ++index) {
        LONG childId = 0;
        const CComPtr<IBaseEntityFolder> child = FolderAt(list.get(), index);
        ThrowIfFailed(child->get_NodeID(&childId));
        if (PositionOf(subNodes_.get(), childId) == 0) Append(subNodes_.get(), child.get());
      }
      list = subNodes_;
    }
  }
  // Deeper folders of the answer go under their fathers, when the tree
  // holds them: reading an unknown father would read its sub-folders, and
  // theirs, as deep as the server's data.
  for (const FolderRecord& record : records) {
    if (record.father == id_ || record.id == id_) continue;
    if (const NodePtr father = RegisteredNode(tree_, record.father)) father->FileChild(record.id);
  }
  return list;
}

void CEntityFolderNode::RefreshNode() {
  {
    const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
    sons_ = -1;
  }
  // Registered again when the registry let it go meanwhile; the node of
  // the id the registry holds stays the folder's.
  ThrowIfFailed(tree_.registry->AddNode(id_, static_cast<_IBaseEntityFolder*>(this)));
}

void CEntityFolderNode::ForgetChild(LONG childId) {
  const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
  if (!subNodes_) return;
  if (const LONG position = PositionOf(subNodes_.get(), childId)) {
    ThrowIfFailed(subNodes_->Remove(position));
    --sons_;
  }
}

LONG CEntityFolderNode::ChildPosition(LONG childId) {
  const CComPtr<IList> list = SubNodes();
  const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
  return PositionOf(list.get(), childId);
}

void CEntityFolderNode::SetNodeData(const CBstr& data) {
  CBstr text = data;
  if (text.IsEmpty()) {
    CFrec empty;
    if (fieldSets_[0]) {
      for (const CBstr& name : *fieldSets_[0]->Names()) empty.Add(name, u"");
    }
    text = empty.WriteText();
  }
  if (text.View().front() != u'{') {
    FileChild(StrToLong(text.View()));
    return;
  }
  if (entity_) entity_->ApplyRecord(text);
  const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
  initialized_ = true;
}

void CEntityFolderNode::FileChild(LONG childId) {
  const NodePtr child = NodeById(tree_, childId, Link());
  const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
  if (!subNodes_) ThrowIfFailed(CVariantList::CreateList(&subNodes_));
  if (PositionOf(subNodes_.get(), childId) != 0) return;
  Append(subNodes_.get(), child->Self());
  // The count the server gave already holds a sub-folder its answer files
  // here (a list made by filing holds only some of them): the count grows
  // only when the list outgrows it.
  sons_ = std::max(sons_, CountOf(subNodes_.get()));
}

void CEntityFolderNode::MoveChild(IDispatch* node, bool append) {
  const CComPtr<IList> list = SubNodes();
  CComPtr<IBaseEntityFolder> folder;
  if (!node || FAILED(node->QueryInterface(IID_IBaseEntityFolder, reinterpret_cast<void**>(&folder)))) {
    ThrowComError(E_NOINTERFACE);
  }
  LONG id = 0;
  ThrowIfFailed(folder->get_NodeID(&id));
  const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
  if (append) {
    // Only a folder node, and once: any other item would fail every walk
    // of the list, and a second copy would count the folder twice.
    if (!FromUnknown(node)) ThrowComError(E_NOINTERFACE);
    if (PositionOf(list.get(), id) != 0) return;
    Append(list.get(), node);
    ++sons_;
    return;
  }
  if (const LONG position = PositionOf(list.get(), id)) {
    ThrowIfFailed(list->Remove(position));
    --sons_;
  }
}

NodePtr CEntityFolderNode::FindChild(const CBstr& name, bool recursive, LONG& position) {
  const std::u16string_view wanted = Trimmed(name.View());
  if (wanted.empty()) ThrowComError(E_INVALIDARG);
  // The folders whose sub-folders are still to be compared, the next on
  // top: each folder's sub-folders are compared before its sub-trees are
  // searched one after the other, in list order. A loop rather than a
  // recursion: the depth is the server's data.
  std::vector<NodePtr> pending{NodePtr(static_cast<CComObject<CEntityFolderNode>*>(this))};
  std::set<LONG> seen{id_};
  std::optional<ComError> last;
  while (!pending.empty()) {
    const NodePtr folder = pending.back();
    pending.pop_back();
    try {
      const CComPtr<IList> list = folder->SubNodes();
      const LONG count = CountOf(list.get());
      if (count == 0) Raise(tree_, kNodeError, u"Node not found.");
      std::vector<NodePtr> below;
      for (LONG index = 1; index <= count; ++index) {
        const CComPtr<IBaseEntityFolder> item = FolderAt(list.get(), index);
        NodePtr child(static_cast<CComObject<CEntityFolderNode>*>(FromUnknown(item.get())));
        if (!child) ThrowComError(E_NOINTERFACE);
        if (text::CompareNoCase(child->Name().View(), wanted) == 0) {
          position = index;
          return child;
        }
        if (seen.insert(child->Id()).second) below.push_back(child);
      }
      if (!recursive) Raise(tree_, kNodeError, u"Node not found.");
      pending.insert(pending.end(), below.rbegin(), below.rend());
    } catch (const ComError& error) {
      if (folder.get() == this && !recursive) throw;
      last = error;
    }
  }
  if (last) throw *last;
  Raise(tree_, kNodeError, u"Node not found.");
}

}  // namespace qv::entity_folders
