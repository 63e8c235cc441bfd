// The members of a folder node that change the tree: rename, describe and
// order a folder (fields posted as any entity's), create and delete
// sub-folders, move a folder below another. The server decides who may;
// the client checks only what it can tell itself (the special nodes, the
// name rule). Each ends by setting the node's son count to be read again.
#include <optional>
#include <string>

#include "client/core/helpers/tree_node_name.h"
#include "client/core/link/named_call.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/libraries/entity_folders/folder_entity.h"
#include "client/entities/libraries/entity_folders/folder_node_run.h"
#include "client/entities/libraries/entity_folders/folder_records.h"
#include "platform/system/critical_section.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kNodeError = 1023;
constexpr LONG kReadOnly = 6040;
constexpr LONG kAddFailed = 1421;
constexpr LONG kDeleteFailed = 1522;
constexpr LONG kLockedByOther = 10720;
constexpr LONG kMoveRefused = 6100;
// What the server's post of a move asks for: the new father's last place.
constexpr LONG kLastPlace = -4;

// A VARIANT handed in by reference read as its value.
struct Direct {
  explicit Direct(const VARIANT& given) {
    VariantInit(&v);
    ThrowIfFailed(VariantCopyInd(&v, &given));
  }
  ~Direct() { VariantClear(&v); }
  Direct(const Direct&) = delete;
  Direct& operator=(const Direct&) = delete;
  VARIANT v;
};

// The folder face of an object argument; null when it has none.
CComPtr<IBaseEntityFolder> FolderOf(const VARIANT& value) {
  IUnknown* object = value.vt == VT_DISPATCH ? value.pdispVal : value.vt == VT_UNKNOWN ? value.punkVal : nullptr;
  CComPtr<IBaseEntityFolder> folder;
  if (object) object->QueryInterface(IID_IBaseEntityFolder, reinterpret_cast<void**>(&folder));
  return folder;
}

bool IsObject(const VARIANT& value) { return value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN; }

// An integer argument; E_INVALIDARG for anything that is none.
LONG IntegerOf(const VARIANT& value) {
  VARIANT converted;
  VariantInit(&converted);
  if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) ThrowComError(E_INVALIDARG);
  return converted.lVal;
}

}  // namespace

void CEntityFolderNode::RaiseReadOnly() { Raise(tree_, kReadOnly, u"Field is read-only."); }

// ---- the folder's fields

HRESULT CEntityFolderNode::put_Name(BSTR newVal) {
  QV_FOLDER_TRACE("put_Name");
  return Run([&] {
    if (IsSpecialNode(id_)) RaiseReadOnly();
    // The rule judges the trimmed name; the name is stored as given.
    CBstr checked(newVal);
    ThrowIfFailed(CTreeNodeName::Validate(checked));
    const CBstr given(newVal);
    ThrowIfFailed(Entity().PutFieldString(CBstr(tree_.kind->nameColumn), given));
    {
      const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
      name_ = given;
    }
    RefreshNode();
  });
}

HRESULT CEntityFolderNode::put_Description(BSTR newVal) {
  QV_FOLDER_TRACE("put_Description");
  return Run([&] {
    if (IsSpecialNode(id_)) RaiseReadOnly();
    ThrowIfFailed(Entity().PutFieldString(CBstr(tree_.kind->descriptionColumn), CBstr(newVal)));
    RefreshNode();
  });
}

HRESULT CEntityFolderNode::put_ViewOrder(LONG newVal) {
  QV_FOLDER_TRACE("put_ViewOrder");
  return Run([&] {
    if (IsSpecialNode(id_)) RaiseReadOnly();
    ThrowIfFailed(Entity().PutFieldLong(CBstr(tree_.kind->orderColumn), newVal));
  });
}

// ---- sub-folders

NodePtr CEntityFolderNode::CreateChildNode(const CBstr& name) {
  const FolderKind& kind = *tree_.kind;
  const CRemApiLinkXPtr link = Link();
  CBstr trimmed(name);
  ThrowIfFailed(CTreeNodeName::Validate(trimmed));
  CFrec create;
  create.AddLong(u"OWNER_ID", id_);
  create.Add(kind.nameColumn, trimmed);
  create.Add(u"TABLE_NAME", kind.table);
  CBstr answerText;
  // A refusal is the post's own error (a duplicate name included, which
  // AddNodeDisp names); only an answer without the new row's id is 1421.
  ThrowIfFailed(Entity()._DoPost_(create.WriteText(), answerText, 0));
  CFrec answer(answerText);
  FolderRecord made;
  if (answer.ReadRecord() == 1) made = ReadFolderRecord(kind, answer);
  // No row of a folder has an id of 0 or below: those are the root's and
  // the special nodes'.
  if (made.id <= 0) Raise(tree_, kAddFailed, u"Failed to create new  folder node object.");
  NodePtr node;
  ThrowIfFailed(Make(tree_, node));
  node->InitNode(link, made.id, 0, id_, trimmed);
  node->SetNodeData(made.fields);
  if (NodePtr kept = RegisteredNode(tree_, made.id)) node = kept;
  MoveChild(node->Self(), true);
  return node;
}

HRESULT CEntityFolderNode::AddNodeDisp(BSTR NodeName, IDispatch** pNode) {
  QV_FOLDER_TRACE("AddNodeDisp");
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  return Run([&] {
    // The root takes sub-folders; "Unattached" only holds what lost its
    // place.
    if (id_ == kUnattachedId) RaiseReadOnly();
    NodePtr made;
    std::optional<ComError> failed;
    try {
      made = CreateChildNode(CBstr(NodeName));
    } catch (const ComError& error) {
      failed = error;
    }
    RefreshNode();
    if (failed) {
      const LONG duplicate = tree_.kind->duplicateNameCode;
      if (HRESULT_CODE(failed->Error()) == (duplicate & 0xFFFF)) Raise(tree_, duplicate, u"Duplicate folder name");
      throw *failed;
    }
    *pNode = made->Self();
    (*pNode)->AddRef();
  });
}

HRESULT CEntityFolderNode::AddNode(BSTR NodeName, IDispatch** pNode) { return AddNodeDisp(NodeName, pNode); }

CEntityFolderNode::ChildRef CEntityFolderNode::FindChildByVariant(const VARIANT& given) {
  const Direct node(given);
  ChildRef child;
  if (node.v.vt == VT_EMPTY) ThrowComError(E_INVALIDARG);
  if (IsObject(node.v)) {
    // The folder given is the one removed: its id is looked for among the
    // sub-folders, so that another folder of the same name elsewhere in
    // the tree never removes this node's sub-folder of that name.
    const CComPtr<IBaseEntityFolder> folder = FolderOf(node.v);
    if (!folder) ThrowComError(E_INVALIDARG);
    ThrowIfFailed(folder->get_NodeID(&child.id));
    child.position = ChildPosition(child.id);
    if (child.position == 0) Raise(tree_, kNodeError, u"Node not found.");
    return child;
  }
  if (node.v.vt == VT_BSTR) {
    const NodePtr found = FindChild(CBstr(node.v.bstrVal), false, child.position);
    child.id = found->Id();
    return child;
  }
  const LONG index = IntegerOf(node.v);
  if (index < 1) ThrowComError(E_INVALIDARG);
  const CComPtr<IList> list = SubNodes();
  const LONG count = CountOf(list.get());
  if (count == 0) Raise(tree_, kNodeError, u"Node has no children.");
  if (count < index) Raise(tree_, kNodeError, u"Child node index out of range.");
  ThrowIfFailed(FolderAt(list.get(), index)->get_NodeID(&child.id));
  child.position = index;
  return child;
}

HRESULT CEntityFolderNode::RemoveNodeEx(VARIANT Node, VARIANT_BOOL DeleteSubEntity) {
  QV_FOLDER_TRACE("RemoveNodeEx");
  return Run([&] {
    if (id_ == kUnattachedId) RaiseReadOnly();
    const ChildRef child = FindChildByVariant(Node);
    CFrec request;
    request.AddLong(u"IDS", child.id);
    if (DeleteSubEntity != VARIANT_FALSE) request.Add(u"IncludeSubEntity", u"Y");
    request.Add(u"TABLE_NAME", tree_.kind->table);
    CFrec answer(NamedServerCall(Link(), u"DeleteSimpleKeyEntity", request.WriteText()));
    answer.ReadRecord();
    const CBstr lockedBy = answer.Get(u"LockedBy");
    if (!lockedBy.IsEmpty()) {
      const std::u16string text = u"The Object is locked by : " + lockedBy.Str();
      Raise(tree_, kLockedByOther, text.c_str());
    }
    const CBstr removed = answer.Get(u"IDS");
    if (removed.IsEmpty()) Raise(tree_, kDeleteFailed, u"Failed to delete tree node.");
    ForgetChild(child.id);
    ThrowIfFailed(tree_.registry->RemoveNodes(removed));
    RefreshNode();
  });
}

HRESULT CEntityFolderNode::RemoveNode(VARIANT Node) { return RemoveNodeEx(Node, VARIANT_FALSE); }

// ---- moving

HRESULT CEntityFolderNode::Move(VARIANT Father) {
  QV_FOLDER_TRACE("Move");
  const auto refused = [this] {
    Raise(tree_, kMoveRefused, u"Move is not allowed because father is a <Main Root>  node.");
  };
  return Run([&] {
    if (id_ == kRootId || id_ == -1 || id_ == kUnattachedId) refused();
    const Direct given(Father);
    LONG newFather = 0;
    if (IsObject(given.v)) {
      const CComPtr<IBaseEntityFolder> folder = FolderOf(given.v);
      if (!folder) ThrowComError(E_INVALIDARG);
      ThrowIfFailed(folder->get_NodeID(&newFather));
    } else {
      newFather = IntegerOf(given.v);
    }
    if (newFather == -1 || newFather == kUnattachedId) refused();

    // The caller's reference may be the last but the registry's.
    const NodePtr self(static_cast<CComObject<CEntityFolderNode>*>(this));
    const CRemApiLinkXPtr link = Link();
    LONG oldFatherId = -1;
    {
      const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
      oldFatherId = father_;
    }
    if (oldFatherId == -1) oldFatherId = FatherId();
    const NodePtr oldFather = NodeById(tree_, oldFatherId, link);
    CFolderEntity& entity = Entity();
    const CBstr fatherColumn(tree_.kind->fatherColumn);
    try {
      entity.SetLoadedFieldValue(fatherColumn, CBstr(newFather));
      ThrowIfFailed(entity.RefreshField(CBstr(tree_.kind->pathColumn)));
      CFrec move;
      move.Add(u"TABLE_NAME", tree_.kind->table);
      move.AddLong(u"ID", id_);
      move.AddLong(u"NEW_FATHER", newFather);
      move.AddLong(u"NEW_ORDER", kLastPlace);
      move.Add(u"METHOD", u"MOVE");
      CBstr answer;
      ThrowIfFailed(entity._DoPost_(move.WriteText(), answer, 0));
    } catch (...) {
      // A refused move leaves the folder where the server keeps it: the
      // father is read again from there (the cache moved only on success).
      ThrowIfFailed(entity.RefreshField(fatherColumn));
      throw;
    }
    // The server made the move: the member succeeds. What follows only
    // files the node under its new father in the tree's cache; a father
    // that cannot be read now reads its sub-folders afresh when asked.
    {
      const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
      father_ = newFather;
    }
    const auto file = [&](const auto& step) {
      try {
        step();
      } catch (const ComError&) {
      }
    };
    file([&] { oldFather->MoveChild(Self(), false); });
    file([&] { NodeById(tree_, newFather, link)->MoveChild(Self(), true); });
    RefreshNode();
  });
}

}  // namespace qv::entity_folders
