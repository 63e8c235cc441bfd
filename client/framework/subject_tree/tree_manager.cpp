/*
 * Answers questions about a folder tree by driving a folder factory through late-bound properties,
 * and wraps the folders it finds in the nodes CreateSubjectNode makes. Create stores the link and
 * the factory before the manager is handed out, and the methods work from those two. An id goes
 * straight to the factory's Item. A path is first tried as one filtered list and, when that gives
 * no single folder, walked piece by piece from the root. Clipboard calls are passed on to the
 * factory's own interfaces.
 */
#include "client/framework/subject_tree/tree_manager.h"

#include <vector>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/core/values/variant_list.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/filters/condition_text.h"
#include "client/framework/subject_tree/subject_nodes.h"
#include "platform/com/dispatch_driver.h"

namespace {

constexpr UINT kInvalidPathMessage = 394;
constexpr std::u16string_view kRootName = u"Subject";

// The caller owns the BSTR and has to free it, with VariantClear or SysFreeString; a Number holds
// nothing to free.
VARIANT Text(const CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text.AllocSysString();
  return value;
}

VARIANT Number(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

// A property holding an object; E_FAIL when it holds none.
HRESULT ObjectProperty(IDispatch* object, std::u16string_view name, std::span<const VARIANT> index,
                       CComPtr<IDispatch>& result) {
  result = nullptr;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = qv::com::GetProperty(object, name, &value, index);
  if (SUCCEEDED(hr)) {
    // An object that comes as VT_UNKNOWN, or a null pointer, ends in E_FAIL. The result takes its
    // own reference, so clearing the variant below leaves it alive.
    if (value.vt == VT_DISPATCH && value.pdispVal) {
      result = value.pdispVal;
    } else {
      hr = E_FAIL;
    }
  }
  VariantClear(&value);
  return hr;
}

HRESULT TextProperty(IDispatch* object, std::u16string_view name, std::span<const VARIANT> index, CBstr& text) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = qv::com::GetProperty(object, name, &value, index);
  if (SUCCEEDED(hr)) text = CBstr(value);
  VariantClear(&value);
  return hr;
}

}  // namespace

// The two names fix the pair get_ContainsUsedBy asks about: ALL_LISTS as the container table, TEST
// as the contained one.
CTreeManager::CTreeManager()
    : XMultiDualImpl(&MultiDualClassNames<CTreeManager>()), assets_(CBstr(u"ALL_LISTS"), CBstr(u"TEST")) {
  RegisterDualFace(static_cast<IDispatchImpl<ITreeManager>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<IContainsSupportAssetRelations>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportCopyPaste3>*>(this));
}

HRESULT CTreeManager::Create(IDispatch* folderFactory, const CRemApiLinkXPtr& link, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  CComObject<CTreeManager>* made = nullptr;
  const HRESULT hr = CComObject<CTreeManager>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // A null factory is accepted here and shows later, as E_FAIL from the methods that need its
  // folders.
  made->link_ = link;
  made->folders_ = folderFactory;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(manager));
}

HRESULT CTreeManager::RootFolder(CComPtr<IDispatch>& root, CBstr& description) {
  if (!folders_) return E_FAIL;
  const HRESULT hr = ObjectProperty(folders_.get(), u"Root", {}, root);
  if (FAILED(hr)) return hr;
  VARIANT column = Text(CBstr(u"AL_DESCRIPTION"));
  const HRESULT read = TextProperty(root.get(), u"Field", std::span<const VARIANT>(&column, 1), description);
  VariantClear(&column);
  return read;
}

HRESULT CTreeManager::FolderOfId(LONG id, CComPtr<IDispatch>& folder) {
  if (!folders_) return E_FAIL;
  const VARIANT key = Number(id);
  return ObjectProperty(folders_.get(), u"Item", std::span<const VARIANT>(&key, 1), folder);
}

HRESULT CTreeManager::get_TreeRoot(BSTR RootName, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_TreeRoot", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> root;
  CBstr description;
  const HRESULT hr = RootFolder(root, description);
  if (FAILED(hr)) return hr;
  // The name selects nothing, it is only compared with the root's description, case aside: for a
  // root described as Subject, "SUBJECT" passes and "Tests" gives QvOLE_NONODE.
  if (!description.EqualsNoCase(CBstr(RootName))) {
    return Global::MakeQvError(QvOLE_NONODE, CLSID_TreeManager, IID_ITreeManager);
  }
  return CreateSubjectNode(root.get(), link_, pVal);
}

HRESULT CTreeManager::get_NodePath(LONG NodeID, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_NodePath", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> folder;
  HRESULT hr = FolderOfId(NodeID, folder);
  if (FAILED(hr)) return hr;
  CBstr path;
  if (FAILED(hr = TextProperty(folder.get(), u"Path", {}, path))) return hr;
  return TextOut(path, pVal);
}

HRESULT CTreeManager::get_NodeById(LONG NodeID, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_NodeById", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> folder;
  const HRESULT hr = FolderOfId(NodeID, folder);
  if (FAILED(hr)) return hr;
  return CreateSubjectNode(folder.get(), link_, pVal);
}

HRESULT CTreeManager::get_NodeByPath(BSTR Path, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_NodeByPath", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  const CBstr path(Path);
  // The split is at the last backslash: Subject\Web\Login gives the parent Subject\Web and the
  // name Login, while Subject alone gives an empty parent and the whole text as the name.
  const std::size_t last = path.View().rfind(u'\\');
  const CBstr parent = last == std::u16string_view::npos ? CBstr() : CBstr(path.View().substr(0, last));
  const CBstr name = last == std::u16string_view::npos ? path : CBstr(path.View().substr(last + 1));
  const HRESULT hr = FindByFilter(parent, name, pVal);
  // S_FALSE means the filter settled nothing, so the walk decides; a node or a real failure ends
  // the search here.
  if (hr != S_FALSE) return hr;
  return WalkPath(path, pVal);
}

// Looks for the folder with one filtered list in place of a step per level. Failures up to the
// count become S_FALSE, since the walk may still succeed; once exactly one folder is counted, an
// error is returned as it is.
HRESULT CTreeManager::FindByFilter(const CBstr& parentPath, const CBstr& name, IDispatch** node) {
  if (!folders_) return S_FALSE;
  // A parent path no condition can carry is left to the walk.
  std::u16string fatherPath;
  if (!qv::filters::PathCondition(parentPath.View(), fatherPath)) return S_FALSE;
  CComPtr<IDispatch> filter;
  if (FAILED(ObjectProperty(folders_.get(), u"Filter", {}, filter))) return S_FALSE;
  const VARIANT fatherColumn = Text(CBstr(u"AL_FATHER_ID"));
  const VARIANT father = Text(CBstr(std::move(fatherPath)));
  const VARIANT nameColumn = Text(CBstr(u"AL_DESCRIPTION"));
  // A quote in the name is escaped: it would end the value and let the rest
  // of the name read as more of the condition.
  const VARIANT quotedName = Text(CBstr(qv::filters::QuoteValue(name.View())));
  // The second put is skipped when the first fails, but both ways lead to the loop below, which
  // frees the four texts before the next return.
  bool filtered = SUCCEEDED(qv::com::PutProperty(filter.get(), u"Filter", father,
                                                 std::span<const VARIANT>(&fatherColumn, 1))) &&
                  SUCCEEDED(qv::com::PutProperty(filter.get(), u"Filter", quotedName,
                                                 std::span<const VARIANT>(&nameColumn, 1)));
  for (const VARIANT* text : {&fatherColumn, &father, &nameColumn, &quotedName}) SysFreeString(text->bstrVal);
  CComPtr<IDispatch> list;
  if (!filtered || FAILED(ObjectProperty(filter.get(), u"NewList", {}, list))) return S_FALSE;
  VARIANT count;
  VariantInit(&count);
  // Count may come in another number type, so it is converted in place before lVal is read. Zero
  // matches go to the walk, and so do two folders of one name, as the list cannot tell which is
  // meant.
  filtered = SUCCEEDED(qv::com::GetProperty(list.get(), u"Count", &count)) &&
             SUCCEEDED(VariantChangeType(&count, &count, 0, VT_I4)) && count.lVal == 1;
  VariantClear(&count);
  if (!filtered) return S_FALSE;
  // Item of the list takes a position counted from 1, unlike the factory's Item in FolderOfId,
  // which takes an id.
  const VARIANT first = Number(1);
  CComPtr<IDispatch> folder;
  const HRESULT hr = ObjectProperty(list.get(), u"Item", std::span<const VARIANT>(&first, 1), folder);
  if (FAILED(hr)) return hr;
  return CreateSubjectNode(folder.get(), link_, node);
}

HRESULT CTreeManager::PathNotFound() {
  return Global::MakeFormatQvError(QvOLE_NONODE, kInvalidPathMessage, kErrSep.data(), nullptr);
}

// For Subject\Web\Login the root node is asked for Web, and the node found for Login. The lock is
// held for the whole walk, the calls into the nodes included.
HRESULT CTreeManager::WalkPath(const CBstr& path, IDispatch** node) {
  std::vector<CBstr> pieces;
  if (path.SplitByChar(u'\\', pieces) == 0) return PathNotFound();
  const std::lock_guard guard(walkLock_);
  CComPtr<IDispatch> current;
  // The root's description has to equal kRootName, case aside, or the walk ends here with
  // get_TreeRoot's error.
  HRESULT hr = get_TreeRoot(CBstr(kRootName), &current);
  if (FAILED(hr)) return hr;
  // A lone piece has no child lookup to prove it, so it is compared with the root's name; without
  // this, any single word would return the root.
  if (pieces.size() == 1) {
    CBstr rootName;
    if (FAILED(hr = TextProperty(current.get(), u"Name", {}, rootName))) return hr;
    if (!rootName.EqualsNoCase(pieces.front())) return PathNotFound();
  }
  // The first piece names the root, whatever it says.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const VARIANT piece = Text(pieces[i]);
    VARIANT child;
    VariantInit(&child);
    hr = qv::com::CallMethod(current.get(), u"FindChildNode", std::span<const VARIANT>(&piece, 1), &child);
    SysFreeString(piece.bstrVal);
    // A call that succeeds without giving an object counts as a missing child; a failed call keeps
    // its own error.
    if (SUCCEEDED(hr) && (child.vt != VT_DISPATCH || !child.pdispVal)) hr = PathNotFound();
    if (SUCCEEDED(hr)) current = child.pdispVal;
    VariantClear(&child);
    if (FAILED(hr)) return hr;
  }
  *node = current.Detach();
  return S_OK;
}

HRESULT CTreeManager::get_RootList(SHORT Val, IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_RootList", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Within the bounds, QvOLE_NOT_SUBJECT gives an empty list and any other value a list with the
  // root's description as its one entry.
  if (Val < QvOLE_ALL || Val > QvOLE_NOT_SUBJECT) return E_INVALIDARG;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  if (Val != QvOLE_NOT_SUBJECT) {
    CComPtr<IDispatch> root;
    CBstr description;
    if (FAILED(hr = RootFolder(root, description))) return hr;
    VARIANT name = Text(description);
    hr = list->Add(name);
    VariantClear(&name);
    if (FAILED(hr)) return hr;
  }
  *pVal = list.Detach();
  return S_OK;
}

HRESULT CTreeManager::get_ContainsUsedBy(VARIANT ItemKey, VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_ContainsUsedBy", this);
  return assets_.get_ContainsUsedBy(link_, ItemKey, folders_.get(), pVal);
}

HRESULT CTreeManager::PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) {
  const CLogRecord trace = WrapperTrace("PasteFromClipBoard", this);
  if (!folders_) return E_FAIL;
  CComPtr<ISupportCopyPaste> paste;
  // The interface is asked for on each call, so a factory without it fails just this call, with
  // QueryInterface's error.
  const HRESULT hr = folders_->QueryInterface(IID_ISupportCopyPaste, reinterpret_cast<void**>(&paste));
  if (FAILED(hr)) return hr;
  return paste->PasteFromClipBoard(ClipboardData, TargetID, mode, OrderID);
}

HRESULT CTreeManager::CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("CopyToClipBoard", this);
  if (!folders_) return E_FAIL;
  CComPtr<ISupportCopyPaste> copy;
  const HRESULT hr = folders_->QueryInterface(IID_ISupportCopyPaste, reinterpret_cast<void**>(&copy));
  if (FAILED(hr)) return hr;
  return copy->CopyToClipBoard(IDSFilter, mode, Path, pVal);
}

HRESULT CTreeManager::get_PasteToCurrentProject(BSTR ClipboardData, VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_PasteToCurrentProject", this);
  if (!folders_) return E_FAIL;
  CComPtr<ISupportCopyPaste2> paste;
  const HRESULT hr = folders_->QueryInterface(IID_ISupportCopyPaste2, reinterpret_cast<void**>(&paste));
  if (FAILED(hr)) return hr;
  return paste->get_PasteToCurrentProject(ClipboardData, pVal);
}

HRESULT CTreeManager::InterfaceSupportsErrorInfo(REFIID riid) {
  // S_FALSE is a success code too, so callers have to compare with S_OK; SUCCEEDED would accept
  // any interface.
  return riid == IID_ITreeManager || riid == IID_IContainsSupportAssetRelations || riid == IID_ISupportCopyPaste3
             ? S_OK
             : S_FALSE;
}

// The creator captures nothing, so it depends on no object's lifetime, and each call to it makes a
// new manager.
void InstallSubjectTreeManager() {
  RegisterTreeManagerCreator(u"CTreeManager", [](IDispatch* folderFactory, const CRemApiLinkXPtr& link,
                                                 IDispatch** manager) {
    return CTreeManager::Create(folderFactory, link, manager);
  });
}
