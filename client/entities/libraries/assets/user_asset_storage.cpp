// The storage part of a user asset: upload, download and clean of its
// content in the owner's repository folder.
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "client/core/errors/global_errors.h"
#include "client/core/link/named_call.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/assets/asset_storage.h"
#include "client/idl/repository.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"
#include "platform/files/path_conversion.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kNotPosted = 6020;
constexpr UINT kNotPostedMessage = 669;
constexpr LONG kBadPath = 1070;
constexpr UINT kNotAFolderMessage = 668;
constexpr LONG kSaveFailed = 1991;
constexpr UINT kSaveFailedMessage = 667;
// Delete types of the storage: the server's copies, both sides.
constexpr LONG kDeleteServer = 2;
constexpr LONG kDeleteBoth = 3;

// A local path in this system's native form, made absolute against the
// current folder, without separators at its end.
std::filesystem::path LocalPathOf(const CBstr& path) {
  std::filesystem::path native(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(path.View())));
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(native, error);
  if (error) absolute = native;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

// The storage takes folders in the server's form; a native folder of this
// system stands on the drive that is the file-system root.
CBstr StorageFolder(const CBstr& folder) {
  if (!folder.IsEmpty() && folder.View().front() == u'/') return CBstr(u"C:" + qv::sys::ToServerPath(folder.View()));
  return folder;
}

CBstr FolderText(const std::filesystem::path& path) { return CBstr(qv::text::Utf8ToUtf16(path.string())); }

template <class Call>
HRESULT WithText(const CBstr& text, Call call) {
  BSTR value = text.AllocSysString();
  const HRESULT hr = call(value);
  SysFreeString(value);
  return hr;
}

HRESULT StorageOf(IDispatch* made, CComPtr<IExtendedStorage>& storage) {
  HRESULT hr = E_UNEXPECTED;
  if (!made || FAILED(hr = made->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  return S_OK;
}

}  // namespace

HRESULT CAssetStorageManager::PostedCheck() {
  if (IsNewAsset()) return Global::MakeQvError(kNotPosted, kNotPostedMessage, IID_NULL, IID_NULL);
  return S_OK;
}

HRESULT CAssetStorageManager::PrepareStorage(const CBstr& localFolder, IDispatch** storage) {
  *storage = nullptr;
  CBstr server;
  HRESULT hr = GetServerPath(server);
  if (FAILED(hr)) return hr;
  CBstr local = localFolder;
  if (local.IsEmpty() && FAILED(hr = GetClientPath(local))) return hr;
  // Aimed at the owner's folders as the client decides them, not as a
  // caller of the storage would: no extended-storage grant is asked.
  return CreateExtendedStorage(server, StorageFolder(local), StorageLink(), storage, true, nullptr);
}

HRESULT CAssetStorageManager::UploadUserAsset(const CBstr& localPath) {
  const std::lock_guard guard(operationLock_);
  try {
    HRESULT hr = PostedCheck();
    if (FAILED(hr) || FAILED(hr = CheckUploadPath(localPath)) || FAILED(hr = CheckOwnerModifyGranted())) return hr;
    // Two items fail here, before anything is stored or deleted.
    CBstr previous;
    if (FAILED(hr = GetItemPath(previous))) return hr;
    const std::filesystem::path path = LocalPathOf(localPath);
    const CBstr name(qv::text::Utf8ToUtf16(path.filename().string()));
    if (name.IsEmpty()) return CheckUploadPath(CBstr());
    // A file or a folder goes up under its own name from its parent
    // folder, so that the content lies in the owner's folder under the
    // name the repository item records, and a download or clean of that
    // name finds all of it.
    CComPtr<IDispatch> made;
    if (FAILED(hr = PrepareStorage(FolderText(path.parent_path()), &made))) return hr;
    CComPtr<IExtendedStorage> storage;
    if (FAILED(hr = StorageOf(made.get(), storage))) return hr;
    const HRESULT saved = WithText(name, [&](BSTR filter) { return storage->Save(filter, VARIANT_TRUE); });
    if (FAILED(saved)) return Global::MakeQvError(kSaveFailed, kSaveFailedMessage, IID_NULL, IID_NULL);
    // Only now does the old content go: its item, and its files unless
    // the new content took the same name and so replaced them.
    const bool replaced = qv::text::EqualsNoCase(previous.View(), name.View());
    // As before a new item is made, whatever the clean answers.
    (void)CleanAs(kDeleteServer, replaced ? CBstr() : previous);
    return CreateRepositoryItem(name);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (...) {
    return Global::MakeQvError(5000, IID_NULL, IID_NULL);
  }
}

HRESULT CAssetStorageManager::DownloadUserAsset(const CBstr& localPath) {
  const std::lock_guard guard(operationLock_);
  try {
    HRESULT hr = PostedCheck();
    if (FAILED(hr)) return hr;
    CBstr folder;
    if (!localPath.IsEmpty()) {
      const std::filesystem::path path = LocalPathOf(localPath);
      std::error_code error;
      if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error)) {
        return Global::MakeQvError(kBadPath, kNotAFolderMessage, IID_NULL, IID_NULL);
      }
      folder = FolderText(path);
    }
    CBstr name;
    if (FAILED(hr = GetItemPath(name))) return hr;
    // Without an item the asset has no content: an empty filter would load
    // the owner's whole folder in its place.
    if (name.IsEmpty()) return S_OK;
    CComPtr<IDispatch> made;
    if (FAILED(hr = PrepareStorage(folder, &made))) return hr;
    CComPtr<IExtendedStorage> storage;
    if (FAILED(hr = StorageOf(made.get(), storage))) return hr;
    BSTR root = nullptr;
    hr = WithText(name, [&](BSTR filter) { return storage->Load(filter, VARIANT_TRUE, &root); });
    SysFreeString(root);
    return hr;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (...) {
    return Global::MakeQvError(5000, IID_NULL, IID_NULL);
  }
}

HRESULT CAssetStorageManager::CleanUserAsset() {
  const std::lock_guard guard(operationLock_);
  try {
    HRESULT hr = PostedCheck();
    // Deleting the content on the server changes the owner as much as an
    // upload does: the same right is asked.
    if (FAILED(hr) || FAILED(hr = CheckOwnerModifyGranted())) return hr;
    CBstr name;
    if (FAILED(hr = GetItemPath(name))) return hr;
    return CleanAs(kDeleteBoth, name);
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (...) {
    return Global::MakeQvError(5000, IID_NULL, IID_NULL);
  }
}

HRESULT CAssetStorageManager::CleanAs(LONG deleteType, const CBstr& name) {
  HRESULT hr = RemoveRepositoryItems();
  if (FAILED(hr)) return hr;
  // An empty filter would select the owner's whole folder: without a name
  // there is nothing of the asset's to delete.
  if (!name.IsEmpty()) {
    CComPtr<IDispatch> made;
    if (FAILED(hr = PrepareStorage(CBstr(), &made))) return hr;
    CComPtr<IExtendedStorage> storage;
    if (FAILED(hr = StorageOf(made.get(), storage))) return hr;
    if (FAILED(hr = WithText(name, [&](BSTR filter) { return storage->Delete(filter, deleteType); }))) return hr;
  }
  if (deleteType != kDeleteServer) return S_OK;
  LONG id = -1;
  if (FAILED(hr = GetEntityId(id))) return hr;
  CFrec request;
  request.Add(u"TABLE_NAME", StorageTable());
  request.AddLong(u"IDS", id);
  try {
    NamedServerCall(StorageLink(), u"UpdateVerStamp", request.WriteText());
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
  return S_OK;
}
