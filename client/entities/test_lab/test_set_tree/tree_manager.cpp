/*
 * Answers folder requests by late-bound calls on the factory held in folders_ and wraps each
 * object it gets in a new CTestSetFolder, which is given the same factory and link. Create fills
 * both fields before anyone sees the manager, and the other members rely on that. A path walk
 * starts at get_Root and goes down one level per path part, comparing names. The clipboard members
 * keep no state of their own: they ask the factory for a copy or paste interface on every call and
 * pass its answer back.
 */
#include "client/entities/test_lab/test_set_tree/tree_manager.h"

#include <mutex>
#include <vector>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/tree_manager_creators.h"
#include "client/entities/test_lab/test_set_tree/test_set_folder.h"
#include "client/entities/test_plan/subject_nodes/late_calls.h"

namespace qv::test_set_tree {
namespace {

using qv::subject_nodes::GetObject;
using qv::subject_nodes::GetText;
using qv::subject_nodes::Value;

constexpr UINT kManagerNotInitialized = 390;
constexpr UINT kNodeNotFound = 393;
constexpr UINT kInvalidPath = 394;

// Serves a path that splits into nothing and a lone part that is not the root's name. A sub-folder
// missing further down gives the same QvOLE_NONODE, but with message 393.
HRESULT PathNotFound() { return Global::MakeFormatQvError(QvOLE_NONODE, kInvalidPath, u"[ERR_SEP]", nullptr); }

}  // namespace

CTestSetTreeManager::CTestSetTreeManager() : XMultiDualImpl(&MultiDualClassNames<CTestSetTreeManager>()) {
  RegisterDualFace(static_cast<IDispatchImpl<ITestSetTreeManager>*>(this));
  RegisterDualFace(static_cast<IDispatchImpl<ISupportCopyPaste3>*>(this));
}

HRESULT CTestSetTreeManager::Create(IDispatch* folderFactory, const CRemApiLinkXPtr& link, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  if (!folderFactory) {
    return Global::MakeQvError(QvOLE_GENERROR, kManagerNotInitialized, GUID_NULL, IID_ITestSetTreeManager);
  }
  CComObject<CTestSetTreeManager>* made = nullptr;
  const HRESULT hr = CComObject<CTestSetTreeManager>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // Set before the object is handed out, because the members use folders_ without testing it.
  made->folders_ = folderFactory;
  made->link_ = link;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(manager));
}

HRESULT CTestSetTreeManager::get_Root(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> root;
  const HRESULT hr = GetObject(folders_.get(), u"Root", {}, root);
  if (FAILED(hr)) return hr;
  return CTestSetFolder::Create(root.get(), folders_.get(), link_, pVal);
}

HRESULT CTestSetTreeManager::get_Unattached(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> root;
  const HRESULT hr = GetObject(folders_.get(), u"Root", {}, root);
  if (FAILED(hr)) return hr;
  // Starts from the same root object as get_Root; only the creating call makes it the unattached
  // folder.
  return CTestSetFolder::CreateUnattached(root.get(), folders_.get(), link_, pVal);
}

HRESULT CTestSetTreeManager::get_NodeById(LONG NodeID, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // -2 stands for the unattached folder and never reaches the factory. Other ids, 0 and -1
  // included, go to the factory's Item as they are.
  if (NodeID == -2) return get_Unattached(pVal);
  const Value key(NodeID);
  CComPtr<IDispatch> folder;
  const HRESULT hr = GetObject(folders_.get(), u"Item", {&key.get(), 1}, folder);
  if (FAILED(hr)) return hr;
  return CTestSetFolder::Create(folder.get(), folders_.get(), link_, pVal);
}

HRESULT CTestSetTreeManager::get_NodeByPath(BSTR Path, IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  std::vector<CBstr> parts;
  // With "Root\Sub\Leaf" the parts are Root, Sub and Leaf: the walk opens the root, looks for Sub
  // among its children, then for Leaf among Sub's.
  if (CBstr(Path).SplitByChar(u'\\', parts) == 0) return PathNotFound();
  // Held until the return, so also across the late-bound calls of the walk. get_Root does not take
  // this lock, which is why it can be called below.
  const std::lock_guard guard(walkLock_);
  CComPtr<IDispatch> current;
  HRESULT hr = get_Root(&current);
  if (FAILED(hr)) return hr;
  if (parts.size() == 1) {
    CBstr name;
    if (FAILED(hr = GetText(current.get(), u"Name", {}, name))) return hr;
    if (!name.EqualsNoCase(parts.front())) return PathNotFound();
  }
  // Starts at 1 because part 0 stands for the root, which is already in current.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    CComPtr<IDispatch> list;
    if (FAILED(hr = GetObject(current.get(), u"NewList", {}, list))) return hr;
    LONG count = 0;
    if (FAILED(hr = qv::subject_nodes::GetLong(list.get(), u"Count", {}, count))) return hr;
    CComPtr<IDispatch> match;
    // Item counts from 1, so the last index is count itself. The loop stops at the first match: of
    // two names that differ only in case, the lower index wins. A count of 0 leaves match null and
    // ends in message 393.
    for (LONG n = 1; n <= count && !match; ++n) {
      const Value index(n);
      CComPtr<IDispatch> item;
      if (FAILED(hr = GetObject(list.get(), u"Item", {&index.get(), 1}, item))) return hr;
      CBstr name;
      if (FAILED(hr = GetText(item.get(), u"Name", {}, name))) return hr;
      if (name.EqualsNoCase(parts[i])) match = item;
    }
    if (!match) return Global::MakeQvError(QvOLE_NONODE, kNodeNotFound, GUID_NULL, IID_ITestSetTreeManager);
    current = match;
  }
  *pVal = current.Detach();
  return S_OK;
}

void InstallTestSetTreeManager() { RegisterTreeManagerCreator(u"CTestSetTreeManager", &CTestSetTreeManager::Create); }

HRESULT CTestSetTreeManager::PasteFromClipBoard(BSTR ClipboardData, BSTR TargetID, LONG mode, LONG OrderID) {
  CComPtr<ISupportCopyPaste> paste;
  // A factory without this interface makes the call fail with QueryInterface's own code.
  const HRESULT hr = folders_->QueryInterface(IID_ISupportCopyPaste, reinterpret_cast<void**>(&paste));
  if (FAILED(hr)) return hr;
  return paste->PasteFromClipBoard(ClipboardData, TargetID, mode, OrderID);
}

HRESULT CTestSetTreeManager::CopyToClipBoard(BSTR IDSFilter, LONG mode, BSTR Path, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<ISupportCopyPaste> copy;
  const HRESULT hr = folders_->QueryInterface(IID_ISupportCopyPaste, reinterpret_cast<void**>(&copy));
  if (FAILED(hr)) return hr;
  return copy->CopyToClipBoard(IDSFilter, mode, Path, pVal);
}

HRESULT CTestSetTreeManager::get_PasteToCurrentProject(BSTR ClipboardData, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  CComPtr<ISupportCopyPaste2> paste;
  // Needs the second interface: a factory that has only ISupportCopyPaste can still copy and paste
  // through the members above, but fails here.
  const HRESULT hr = folders_->QueryInterface(IID_ISupportCopyPaste2, reinterpret_cast<void**>(&paste));
  if (FAILED(hr)) return hr;
  return paste->get_PasteToCurrentProject(ClipboardData, pVal);
}

HRESULT CTestSetTreeManager::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IID_ITestSetTreeManager || riid == IID_ISupportCopyPaste3 ? S_OK : S_FALSE;
}

}  // namespace qv::test_set_tree
