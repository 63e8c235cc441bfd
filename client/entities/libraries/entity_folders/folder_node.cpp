// The automation members of a folder node. Each writes its out slots
// before anything else, opens a trace record named after itself and turns
// what the tree's operations throw into its error.
#include "client/entities/libraries/entity_folders/folder_node.h"

#include "client/entities/libraries/entity_folders/folder_node_run.h"

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/entities/libraries/entity_folders/folder_entity.h"
#include "client/framework/automation_wrappers/entity_records_service.h"
#include "client/entities/libraries/entity_folders/folder_kind.h"
#include "client/entities/libraries/entity_folders/folder_records.h"
#include "platform/errors/com_error.h"
#include "platform/system/critical_section.h"

namespace qv::entity_folders {
namespace {

// Both refusals in get_Child carry this code, so an empty node and a place beyond the end differ
// only in their text.
constexpr LONG kNodeError = 1023;
// Every folder node answers this attribute.
constexpr LONG kFolderAttribute = 3;

}  // namespace


CEntityFolderNode::~CEntityFolderNode() = default;

// Answers S_FALSE, not a failure, for the other faces in the interface map, IBaseEntityFolder2 and
// ISysTreeNode included.
HRESULT CEntityFolderNode::InterfaceSupportsErrorInfo(REFIID riid) {
  for (const IID* face : {&IID_IBaseEntityFolder, &IID_IObjectLockingSupport, &IID_IObjectLockingSupport2}) {
    if (riid == *face) return S_OK;
  }
  return S_FALSE;
}

// A cached father of 0 or below counts as unknown and is read from the father column. The value
// read is returned but not cached; get_FatherDisp is the member here that stores it.
LONG CEntityFolderNode::FatherId() {
  if (IsSpecialNode(id_)) return 0;
  {
    // The inner block ends the lock before the field is read below, since that read may go to the
    // server.
    const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
    if (father_ > 0) return father_;
  }
  LONG father = -1;
  ThrowIfFailed(Entity().GetFieldLong(CBstr(tree_.kind->fatherColumn), &father));
  return father;
}

// ---- ISysTreeNode

HRESULT CEntityFolderNode::get_Name(BSTR* pVal) {
  QV_FOLDER_TRACE("get_Name");
  if (!pVal) return E_POINTER;
  *pVal = Name().AllocSysString();
  return S_OK;
}

HRESULT CEntityFolderNode::get_NodeID(LONG* pVal) {
  QV_FOLDER_TRACE("get_NodeID");
  if (!pVal) return E_POINTER;
  *pVal = id_;
  return S_OK;
}

// Forwards whole, null check included, so the trace record of such a call bears the name
// get_FatherDisp.
HRESULT CEntityFolderNode::get_Father(IDispatch** pNode) { return get_FatherDisp(pNode); }

HRESULT CEntityFolderNode::get_Child(LONG Index, IDispatch** pNode) {
  QV_FOLDER_TRACE("get_Child");
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  // Places count from 1. This refusal is returned directly, before Run and before any sub-folder
  // list is built.
  if (Index < 1) return E_INVALIDARG;
  return Run([&] {
    const CComPtr<IList> list = SubNodes();
    const LONG count = CountOf(list.get());
    // Tested before the range: with a count of 0 the next test would also hold for an Index of 1
    // and report the wrong reason.
    if (count == 0) Raise(tree_, kNodeError, u"Node has no children.");
    // With three sub-folders, Index 3 passes (3 < 3 is false) and Index 4 is refused.
    if (count < Index) Raise(tree_, kNodeError, u"Child node index out of range.");
    *pNode = FolderAt(list.get(), Index).Detach();
  });
}

HRESULT CEntityFolderNode::get_Count(LONG* pVal) {
  QV_FOLDER_TRACE("get_Count");
  if (!pVal) return E_POINTER;
  *pVal = 0;
  return Run([&] {
    LONG sons = 0;
    {
      // Copies the count and lets the lock go, because SubNodes below may send a request and must
      // run without it.
      const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
      sons = sons_;
    }
    // Both -1 (to be read) and -2 (Refresh running) land here; a count of 0 or more is answered
    // without building the list.
    if (sons < 0) {
      const CComPtr<IList> list = SubNodes();
      const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
      // The list is counted under the lock, since other members change it in place; the result is
      // kept, so the next call needs no list.
      sons = sons_ = CountOf(list.get());
    }
    *pVal = sons;
  });
}

HRESULT CEntityFolderNode::get_Path(BSTR* pVal) {
  QV_FOLDER_TRACE("get_Path");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // A special node's path is just its name; only ordinary folders go through NodePath and may need
  // the link.
  if (IsSpecialNode(id_)) {
    *pVal = Name().AllocSysString();
    return S_OK;
  }
  return Run([&] { *pVal = NodePath(tree_, id_, Link()).AllocSysString(); });
}

HRESULT CEntityFolderNode::NewList(IList** pList) { return get_SubNodes(pList); }

HRESULT CEntityFolderNode::FindChildNode(BSTR ChildName, IDispatch** pNode) {
  QV_FOLDER_TRACE("FindChildNode");
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  CComPtr<IBaseEntityFolder> found;
  // 1, not VARIANT_TRUE: the direct sub-folders only.
  const HRESULT hr = _FindChildNode_(ChildName, 1, &found, nullptr);
  // The reference held by found passes to the caller, so there is no AddRef here and no release
  // when the function ends.
  if (SUCCEEDED(hr)) *pNode = found.Detach();
  return hr;
}

HRESULT CEntityFolderNode::get_Attribute(LONG* pVal) {
  QV_FOLDER_TRACE("get_Attribute");
  if (!pVal) return E_POINTER;
  *pVal = kFolderAttribute;
  return S_OK;
}

HRESULT CEntityFolderNode::Post() {
  QV_FOLDER_TRACE("Post");
  return Run([&] { ThrowIfFailed(Entity().PostEx(Self(), false, 0)); });
}

HRESULT CEntityFolderNode::Refresh() {
  QV_FOLDER_TRACE("Refresh");
  return Run([&] {
    {
      const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
      // The count must not stay at 0: SubNodes sends no request for a node with no sons, so a
      // folder that was empty would never show sub-folders added since. If the entity's refresh
      // then throws, the negative count makes get_Count look again.
      sons_ = -2;
      // Without dropping the list, SubNodes would hand back the old one instead of asking the
      // server.
      subNodes_.Release();
    }
    // The root and "Unattached" have no row to read again.
    const bool special = IsSpecialNode(id_);
    if (!special) ThrowIfFailed(Entity().Refresh());
    const CComPtr<IList> list = SubNodes();
    CBstr name;
    // The name goes into a local first because a field read may fetch, which is not allowed under
    // the lock taken next. Count and name are then stored together.
    if (!special) ThrowIfFailed(Entity().GetFieldString(CBstr(tree_.kind->nameColumn), name));
    const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
    sons_ = CountOf(list.get());
    if (!special) name_ = name;
  });
}

HRESULT CEntityFolderNode::get_DepthType(short* pVal) {
  QV_FOLDER_TRACE("get_DepthType");
  if (!pVal) return E_POINTER;
  *pVal = tree_.kind->depthType;
  return S_OK;
}

// ---- IBaseEntityFolder

HRESULT CEntityFolderNode::get_FatherID(LONG* pVal) {
  QV_FOLDER_TRACE("get_FatherID");
  if (!pVal) return E_POINTER;
  *pVal = 0;
  return Run([&] { *pVal = FatherId(); });
}

HRESULT CEntityFolderNode::get_FatherDisp(IDispatch** pVal) {
  QV_FOLDER_TRACE("get_FatherDisp");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Run([&] {
    // The special nodes keep this value, so they give the root as their father object, while
    // get_FatherID gives 0 for them.
    LONG father = kRootId;
    if (!IsSpecialNode(id_)) {
      {
        const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
        father = father_;
      }
      // A father below 1 is not taken from the cache but read from the column again on each call;
      // one above 0 is stored once and reused.
      if (father < 1) {
        ThrowIfFailed(Entity().GetFieldLong(CBstr(tree_.kind->fatherColumn), &father));
        const qv::sys::CriticalSectionLock guard(tree_.registry->TreeLock());
        father_ = father;
      }
    }
    // This local pointer gives up its reference when the body ends, so the caller needs the AddRef
    // of its own that follows.
    const NodePtr node = NodeById(tree_, father, Link());
    *pVal = node->Self();
    (*pVal)->AddRef();
  });
}

HRESULT CEntityFolderNode::get_ViewOrder(LONG* pVal) {
  QV_FOLDER_TRACE("get_ViewOrder");
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (IsSpecialNode(id_)) return S_OK;
  return Run([&] { ThrowIfFailed(Entity().GetFieldLong(CBstr(tree_.kind->orderColumn), pVal)); });
}

HRESULT CEntityFolderNode::get_SubNodes(IList** pVal) {
  QV_FOLDER_TRACE("get_SubNodes");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Run([&] { *pVal = SubNodes().Detach(); });
}

HRESULT CEntityFolderNode::get_HasAttachment(VARIANT_BOOL* pVal) {
  QV_FOLDER_TRACE("get_HasAttachment");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (IsSpecialNode(id_)) return S_OK;
  return Run([&] { ThrowIfFailed(Entity().get_HasAttachment(pVal)); });
}

// The records subsystem makes the factory; REGDB_E_CLASSNOTREG until it
// is installed.
HRESULT CEntityFolderNode::get_Attachments(IDispatch** pVal) {
  QV_FOLDER_TRACE("get_Attachments");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const std::shared_ptr<IEntityRecordsService> service = EntityRecordsService();
  if (!service) return REGDB_E_CLASSNOTREG;
  // Two results are kept apart: bound holds what Link threw, hr what the factory call returned.
  // The latter is passed on unchanged, not thrown through Run.
  HRESULT hr = S_OK;
  const HRESULT bound = Run([&] {
    // Link comes before entity_ is used, because taking another connection rebinds the entity
    // part; the factory would otherwise get an entity bound to the former one.
    const CRemApiLinkXPtr link = Link();
    hr = service->AttachmentFactory(*entity_, link, 0, CBstr(), pVal);
  });
  return FAILED(bound) ? bound : hr;
}

HRESULT CEntityFolderNode::get_Description(BSTR* pVal) {
  QV_FOLDER_TRACE("get_Description");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // A special node succeeds with the null BSTR set above, which callers read as an empty text.
  if (IsSpecialNode(id_)) return S_OK;
  return Run([&] {
    CBstr text;
    ThrowIfFailed(Entity().GetFieldString(CBstr(tree_.kind->descriptionColumn), text));
    *pVal = text.AllocSysString();
  });
}

// ---- IBaseEntityFolder2

HRESULT CEntityFolderNode::get_Modified(VARIANT_BOOL* pVal) {
  QV_FOLDER_TRACE("get_Modified");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return Run([&] { ThrowIfFailed(Entity().get_Modified(pVal)); });
}

HRESULT CEntityFolderNode::IsFieldModified(BSTR FieldName, VARIANT* OldFieldValue, VARIANT_BOOL* pVal) {
  QV_FOLDER_TRACE("IsFieldModified");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return Run([&] { ThrowIfFailed(Entity()._IsFieldModified(CBstr(FieldName), pVal, OldFieldValue)); });
}

HRESULT CEntityFolderNode::VerifyPutFieldWithErrorOnFail(BSTR FieldName, VARIANT newVal, VARIANT_BOOL* pVal) {
  QV_FOLDER_TRACE("VerifyPutFieldWithErrorOnFail");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return Run([&] {
    // The entity answers with a LONG, so any non-zero value is turned into VARIANT_TRUE: 1 becomes
    // -1.
    LONG ok = 0;
    ThrowIfFailed(Entity()._VerifyPutFieldWithErrorOnFail(CBstr(FieldName), newVal, Self(), &ok));
    *pVal = ok ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

// ---- _IBaseEntityFolder

HRESULT CEntityFolderNode::_FindChildNode_(BSTR ChildName, VARIANT_BOOL Recursive, IBaseEntityFolder** pNode,
                                           LONG* pIndex) {
  QV_FOLDER_TRACE("_FindChildNode_");
  if (!pNode) return E_POINTER;
  *pNode = nullptr;
  if (pIndex) *pIndex = 0;
  return Run([&] {
    LONG position = 0;
    // Only VARIANT_TRUE itself (-1) asks for the deeper search; 1, as FindChildNode passes,
    // compares unequal and stays at the direct sub-folders.
    const NodePtr found = FindChild(CBstr(ChildName), Recursive == VARIANT_TRUE, position);
    *pNode = static_cast<IBaseEntityFolder2*>(found.get());
    (*pNode)->AddRef();
    // Written only after a find, so a failed search leaves the 0 set at the start, which is no
    // valid place.
    if (pIndex) *pIndex = position;
  });
}

HRESULT CEntityFolderNode::_IsInitialized_(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Initialized() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CEntityFolderNode::_SetNodeData_(BSTR NodeData) {
  QV_FOLDER_TRACE("_SetNodeData_");
  return Run([&] { SetNodeData(CBstr(NodeData)); });
}

HRESULT CEntityFolderNode::_MoveChild_(IDispatch* Node, VARIANT_BOOL Order) {
  QV_FOLDER_TRACE("_MoveChild_");
  // Unlike the flag of _FindChildNode_, any non-zero Order counts as true: 1 and -1 both append
  // the node, and 0 takes it out of the list.
  return Run([&] { MoveChild(Node, Order != VARIANT_FALSE); });
}

}  // namespace qv::entity_folders
