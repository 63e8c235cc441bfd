// The synchronous file operations of a result: upload, download and clean
// through a storage object over the result's server path.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "client/core/errors/global_errors.h"
#include "client/core/files/exact_filter_item.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/named_call.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/entities/test_lab/results/result_entity.h"
#include "client/idl/list.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/files/containment.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kUploadRefused = 5210;
constexpr UINT kUncompressedFolderMessage = 682;
constexpr UINT kNoResultDataMessage = 647;
constexpr LONG kUploadFailed = 1991;
constexpr UINT kUploadFailedMessage = 646;
// Everything below the storage's folder, sub-folders included.
constexpr char16_t kEverything[] = u"-r *.*";

std::string NativeOf(const CBstr& path) { return qv::text::Utf16ToUtf8(qv::sys::ToNativePath(path.View())); }

HRESULT WithText(const std::u16string& text, const std::function<HRESULT(BSTR)>& call) {
  BSTR value = qv::AllocBstr(text);
  if (!value && !text.empty()) return E_OUTOFMEMORY;
  const HRESULT hr = call(value);
  SysFreeString(value);
  return hr;
}

std::u16string Folded(std::u16string_view name) {
  std::u16string folded = qv::text::ToUpper(name);
  for (char16_t& c : folded) c = c == u'/' ? u'\\' : c;
  return folded;
}

// The files of the server folder as the storage lists them, each as its
// path below the folder.
HRESULT ServerFiles(IDispatch* node, const std::u16string& prefix, std::vector<std::u16string>& files) {
  CComPtr<IFileData> data;
  HRESULT hr = node->QueryInterface(IFileData::kIid, reinterpret_cast<void**>(&data));
  if (FAILED(hr)) return hr;
  CComPtr<IList> items;
  if (FAILED(hr = data->get_Items(&items)) || !items) return FAILED(hr) ? hr : S_OK;
  LONG count = 0;
  if (FAILED(hr = items->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED(hr = items->get_Item(i, &value))) return hr;
    CComPtr<IFileData> child;
    if (value.vt == VT_DISPATCH && value.pdispVal) {
      value.pdispVal->QueryInterface(IFileData::kIid, reinterpret_cast<void**>(&child));
    }
    VariantClear(&value);
    if (!child) continue;
    BSTR name = nullptr;
    short type = 1;
    hr = child->get_Name(&name);
    const std::u16string text = name ? std::u16string(qv::BstrView(name)) : std::u16string();
    SysFreeString(name);
    if (FAILED(hr) || FAILED(hr = child->get_Type(&type))) return hr;
    const std::u16string path = prefix.empty() ? text : prefix + u"\\" + text;
    if (type == 0) {
      if (FAILED(hr = ServerFiles(child.get(), path, files))) return hr;
    } else {
      files.push_back(path);
    }
  }
  return S_OK;
}

// The files below a local folder, as paths below it; links are not
// followed (the upload's walk does not take them either).
std::set<std::u16string> LocalFiles(const std::string& folder) {
  std::set<std::u16string> names;
  std::error_code error;
  const std::filesystem::path base(folder);
  for (auto it = std::filesystem::recursive_directory_iterator(base, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
    names.insert(Folded(qv::text::Utf8ToUtf16(std::filesystem::relative(it->path(), base, error).string())));
  }
  return names;
}

}  // namespace

HRESULT CResultBase::MakeStorage(const CRemApiLinkXPtr& link, const CBstr& clientFolder,
                                 CComPtr<IExtendedStorage>& storage) {
  CBstr serverPath;
  HRESULT hr = ResultServerPath(link, serverPath);
  if (FAILED(hr)) return hr;
  // The storage takes folders in the server's form; a native folder of
  // this system stands on the drive that is the file-system root.
  CBstr storageFolder = clientFolder;
  if (!clientFolder.IsEmpty() && clientFolder.View().front() == u'/') {
    storageFolder = CBstr(u"C:" + qv::sys::ToServerPath(clientFolder.View()));
  }
  CComPtr<IDispatch> made;
  // The result's server path is set with the right to extended storage
  // raised for the moment; the client folder must be a plain folder.
  if (FAILED(hr = CreateExtendedStorage(serverPath, storageFolder, link, &made, true, nullptr))) return hr;
  if (!made || FAILED(hr = made->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT CResultBase::UploadResultFiles(BSTR path, const CRemApiLinkXPtr& link) {
  const CBstr source(path ? path : u"");
  const bool isFolder = !source.IsEmpty() && qv::sys::DirectoryExists(NativeOf(source));
  CBstr folder;
  CBstr name;
  HRESULT hr = SplitUploadPath(source, isFolder, folder, name);
  if (FAILED(hr)) return hr;
  const bool compressed = Compression() == VARIANT_TRUE;
  if (!compressed && name.IsEmpty()) return FailWith(kUploadRefused, kUncompressedFolderMessage);
  CComPtr<IExtendedStorage> storage;
  if (FAILED(hr = MakeStorage(link, folder, storage))) return hr;
  CComPtr<IExtendedStorageInternal2> internal;
  if (FAILED(hr = storage->QueryInterface(IExtendedStorageInternal2::kIid, reinterpret_cast<void**>(&internal)))) {
    return hr;
  }
  // A single file goes compressed as an item that names it alone (the
  // source check refused any other name before the asset was made);
  // uncompressed by its plain name.
  std::u16string filter(kEverything);
  if (!name.IsEmpty() && !compressed) {
    filter = name.Str();
  } else if (!name.IsEmpty()) {
    const std::optional<std::u16string> item = NAuxiliary::ExactFilterItem(name.View());
    if (!item) return E_INVALIDARG;
    filter = *item;
  }
  // The new copy is stored first; the server copy before it stays whole
  // until that has worked.
  hr = WithText(filter,
                [&](BSTR text) { return internal->SaveSync(text, compressed ? VARIANT_TRUE : VARIANT_FALSE); });
  if (FAILED(hr)) {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) == S_OK && info) {
      SetErrorInfo(0, info.get());
      return hr;
    }
    return FailWith(kUploadFailed, kUploadFailedMessage);
  }
  // What the server still holds beyond what was uploaded is the previous
  // copy's: removed one by one.
  std::set<std::u16string> uploaded;
  if (name.IsEmpty()) {
    uploaded = LocalFiles(NativeOf(folder));
  } else {
    uploaded.insert(Folded(name.View()));
  }
  CComPtr<IDispatch> root;
  if (FAILED(hr = storage->get_Root(&root))) return hr;
  std::vector<std::u16string> held;
  if (root && FAILED(hr = ServerFiles(root.get(), std::u16string(), held))) return hr;
  // Each goes by an item that names it alone: sent as it is, a name
  // would be read as a pattern or as several items and remove what the
  // upload just stored. One that no item names exactly stays, and the
  // call says so.
  std::u16string left;
  for (const std::u16string& file : held) {
    if (uploaded.count(Folded(file)) != 0) continue;
    // Only names below the result's folder are ever sent back.
    if (qv::sys::CheckRelativePath(file) != qv::sys::PathRefusal::kNone) continue;
    const std::optional<std::u16string> item = NAuxiliary::ExactFilterItem(file);
    if (!item) {
      if (left.empty()) left = file;
      continue;
    }
    if (FAILED(hr = WithText(*item, [&](BSTR text) { return storage->Delete(text, kDeleteServer); }))) return hr;
  }
  if (FAILED(hr = UpdateVerStamp(link))) return hr;
  if (!left.empty()) {
    return Fail(kUploadRefused,
                u"The result was uploaded, but the earlier file '%s' stays on the server: its name holds "
                u"characters the transfer reads as a pattern or a separator.",
                left);
  }
  return S_OK;
}

HRESULT CResultBase::DownloadResultFiles(BSTR path, const CRemApiLinkXPtr& link) {
  CComPtr<IDispatch> asset;
  HRESULT hr = FindResultAssets(link, &asset, nullptr);
  if (FAILED(hr)) return hr;
  if (!asset) return FailWith(kUploadRefused, kNoResultDataMessage);
  CBstr target(path ? path : u"");
  if (target.IsEmpty() && FAILED(hr = ResultLocalFolder(link, target))) return hr;
  // Whatever names the server lists are joined below this folder only (the
  // storage's load goes through the containment rule); the folder itself
  // is the caller's and must be a plain one.
  if (qv::sys::CheckLocalFolder(target.View()) != qv::sys::PathRefusal::kNone) return E_INVALIDARG;
  qv::sys::CreateDirectories(NativeOf(target));
  CComPtr<IExtendedStorage> storage;
  if (FAILED(hr = MakeStorage(link, target, storage))) return hr;
  CComPtr<IExtendedStorageInternal2> internal;
  if (FAILED(hr = storage->QueryInterface(IExtendedStorageInternal2::kIid, reinterpret_cast<void**>(&internal)))) {
    return hr;
  }
  const VARIANT_BOOL compressed = Compression() == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  return WithText(kEverything, [&](BSTR filter) { return internal->LoadSync(filter, compressed); });
}

HRESULT CResultBase::CleanResultStorage(const CRemApiLinkXPtr& link, LONG deletionMode, bool removeAssets) {
  HRESULT hr = CheckNotBlocked();
  if (FAILED(hr)) return hr;
  CBstr local;
  if (FAILED(hr = ResultLocalFolder(link, local))) return hr;
  CComPtr<IExtendedStorage> storage;
  // The server path is read before anything is removed: no removal runs
  // where the result's place could not be named.
  if (FAILED(hr = MakeStorage(link, local, storage))) return hr;
  if (removeAssets && FAILED(hr = RemoveResultAsset(link))) return hr;
  if (FAILED(hr = WithText(kEverything, [&](BSTR filter) { return storage->Delete(filter, deletionMode); }))) {
    return hr;
  }
  if (deletionMode == kDeleteServer && FAILED(hr = UpdateVerStamp(link))) return hr;
  return S_OK;
}

HRESULT CResultBase::UpdateVerStamp(const CRemApiLinkXPtr& link) {
  LONG id = -1;
  HRESULT hr = IdOf(id);
  if (FAILED(hr)) return hr;
  CFrec request;
  request.Add(u"TABLE_NAME", RESULTS_TABLE);
  request.Add(u"IDS", CBstr(id));
  try {
    NamedServerCall(link, u"UpdateVerStamp", request.WriteText());
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
}
