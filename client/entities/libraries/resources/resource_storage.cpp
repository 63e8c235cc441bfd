// Where a resource's file lies and how it moves: the server and local
// folders the key decides, and the upload, download and clean through a
// storage object made for each of them.
#include <cstdint>
#include <functional>
#include <iterator>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "client/core/entities/cache_paths.h"
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/files/filter_parser.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/assets/asset_storage.h"
#include "client/entities/libraries/resources/resource_entity.h"
#include "client/idl/versions.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kNotPosted = 1992;
constexpr LONG kInvalidName = 1990;
constexpr LONG kTransferFailed = 1991;
constexpr LONG kNotInFolder = 8206;
constexpr LONG kNotCleanable = 1992;
constexpr HRESULT kTooLarge = static_cast<HRESULT>(0x800405BAu);
constexpr char16_t kUploadFailedText[] = u"The external resource could not be uploaded to the NimBrel server repository.";
// Delete types of the storage: the local copies, the server's, both.
constexpr LONG kDeleteLocal = 1;
constexpr LONG kDeleteServer = 2;
constexpr LONG kDeleteBoth = 3;

std::string NativeOf(const CBstr& path) { return qv::text::Utf16ToUtf8(qv::sys::ToNativePath(path.View())); }

// The storage takes folders in the server's form; a native folder of this
// system stands on the drive that is the file-system root.
CBstr StorageFolder(const CBstr& folder) {
  if (!folder.IsEmpty() && folder.View().front() == u'/') return CBstr(u"C:" + qv::sys::ToServerPath(folder.View()));
  return folder;
}

// Whether `inner` is `outer` or a folder below it, read as native paths
// without regard to "." steps or a closing separator. An empty `outer`
// names no folder.
bool LiesWithin(const CBstr& inner, const CBstr& outer) {
  if (outer.IsEmpty()) return false;
  const std::filesystem::path in = std::filesystem::path(NativeOf(inner)).lexically_normal();
  const std::filesystem::path out = std::filesystem::path(NativeOf(outer)).lexically_normal();
  auto at = in.begin();
  for (auto it = out.begin(); it != out.end(); ++it) {
    // A closing separator reads as an empty last step.
    if (it->empty() && std::next(it) == out.end()) break;
    if (at == in.end() || *at != *it) return false;
    ++at;
  }
  return true;
}

HRESULT WithText(const CBstr& text, const std::function<HRESULT(BSTR)>& call) {
  BSTR value = text.AllocSysString();
  const HRESULT hr = call(value);
  SysFreeString(value);
  return hr;
}

// The project's error of a failed transfer, keeping the storage's own text
// below it.
HRESULT TransferFailed(const char16_t* text) {
  return Global::MakeQvError(kTransferFailed, text, IID_NULL, IID_NULL);
}

}  // namespace

HRESULT CNBResourceBase::CheckedFileName(CBstr& name) {
  name = CBstr();
  CBstr stored;
  const HRESULT hr = GetFieldString(CBstr(u"RSC_FILE_NAME"), stored);
  if (FAILED(hr)) return hr;
  if (stored.IsEmpty()) {
    return Fail(kInvalidName,
                u"The resource must be assigned a name before it can be uploaded or downloaded from the Orvalinth "
                u"Platform.");
  }
  // The name came from the server: it must still be one plain name before
  // it is joined to a local folder or used as a storage filter.
  // It also goes bare into the storage's filters (the load, the save and
  // the exclude list of the stale-copy delete), which have no quoting: a
  // name they would read as several, or as options or excludes, would
  // delete or move other files than the resource's.
  if (stored.View().find_first_of(kFileNameForbidden) != std::u16string_view::npos ||
      qv::sys::CheckSingleName(stored.View()) != qv::sys::PathRefusal::kNone ||
      !NAuxiliary::CFilterParser::ReadsAsOneName(stored.View(), false)) {
    return Fail(kInvalidName, u"%s is not a valid name for a resource.", stored.View());
  }
  name = stored;
  return S_OK;
}

HRESULT CNBResourceBase::DefaultFolders(CBstr& server, CBstr& local) {
  server = CBstr();
  local = CBstr();
  RefPtr<CProjectData> project;
  if (FAILED(FindProjectDataOfSession(link_, project)) || !project) {
    return Fail(5010, u"Invalid project data pointer.");
  }
  const auto session = UserSessionOf(link_);
  if (!session) return Fail(1021, u"Project is not connected.");
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  if (!key) return E_INVALIDARG;
  const CBstr id(key->GetId());
  const CBstr root = GetCacheFolderForLink(link_) + u'\\' + session->ProjectFolder();
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get());
      baselined && baselined->GetBaselineId() != -1) {
    server = MakeEntityRepositoryPathBaseline(project->BaselineRepository, *baselined) + u"\\resources\\" + id;
    local = root + u"\\baseline\\baselines_" + CBstr(baselined->GetBaselineId()) + u"\\resources\\" + id;
    return S_OK;
  }
  if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    server = MakeEntityRepositoryPathHist(project->HistRepository, *versioned);
    return CAssetStorageManager::GetResourceStoragePath(key.get(), root, local);
  }
  local = root + u"\\resources\\" + id;
  bool checkedOutByMe = false;
  if (project->VCS) {
    CComPtr<IDispatch> data;
    if (SUCCEEDED(get_VersionData(weak_from_this().lock(), CBstr(u"RSC"), &data, link_)) && data) {
      CComPtr<IVersionData> version;
      BSTR by = nullptr;
      if (SUCCEEDED(data->QueryInterface(IVersionData::kIid, reinterpret_cast<void**>(&version))) &&
          SUCCEEDED(version->get_CheckedOutBy(&by))) {
        checkedOutByMe = CBstr(by).EqualsNoCase(session->UserName());
      }
      SysFreeString(by);
    }
  }
  server = checkedOutByMe ? project->CheckoutRepository + u"\\resources\\" + id
                          : project->ResourceRepository + u'\\' + id;
  return S_OK;
}

HRESULT CNBResourceBase::ServerRepositoryPath(CBstr& path) {
  CBstr local;
  return DefaultFolders(path, local);
}

HRESULT CNBResourceBase::ClientRepositoryPath(CBstr& path) {
  path = CBstr();
  CBstr server;
  CBstr local;
  HRESULT hr = DefaultFolders(server, local);
  if (FAILED(hr)) return hr;
  const auto session = UserSessionOf(link_);
  if (!session) return Fail(1021, u"Project is not connected.");
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  if (!key) return E_INVALIDARG;
  const CBstr root = GetCacheFolderForLink(link_) + u'\\' + session->ProjectFolder();
  if (FAILED(hr = CAssetStorageManager::GetResourceStoragePath(key.get(), root, path))) return hr;
  if (dynamic_cast<const CVersionedID*>(key.get())) {
    std::u16string text = path.Str();
    if (!text.empty()) text.pop_back();
    path = CBstr(std::move(text));
  } else {
    path = path + CBstr(key->GetId());
  }
  return S_OK;
}

HRESULT CNBResourceBase::MakeStorage(const CBstr& server, const CBstr& local, CComPtr<IExtendedStorage>& storage) {
  CComPtr<IDispatch> made;
  HRESULT hr = CreateExtendedStorage(server, StorageFolder(local), link_, &made, true, nullptr);
  if (FAILED(hr)) return hr;
  if (!made || FAILED(hr = made->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&storage)))) {
    return FAILED(hr) ? hr : E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT CNBResourceBase::ScriptStorage(IDispatch** storage) {
  // The folders the user assets see (a version's local folder without its
  // closing separator), not the transfer's.
  CBstr server;
  CBstr local;
  HRESULT hr = ServerRepositoryPath(server);
  if (FAILED(hr) || FAILED(hr = ClientRepositoryPath(local))) return hr;
  return CreateExtendedStorage(server + u"\\APPLICATIONAREA_SCRIPT", StorageFolder(local + u"\\APPLICATIONAREA_SCRIPT"),
                               link_, storage, true, nullptr);
}

HRESULT CNBResourceBase::CheckSize(const CBstr& localFile) {
  const auto session = UserSessionOf(link_);
  const ILoginInfo* login = session ? session->LoginInfo() : nullptr;
  const auto* info = dynamic_cast<const CLoginInfo*>(login);
  CBstr limitText;
  if (info) info->GetParam(CBstr(u"TEST_RESOURCE_MAX_SIZE"), limitText);
  limitText = TrimmedText(limitText);
  if (limitText.IsEmpty()) return S_OK;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(NativeOf(localFile), error);
  // A file whose size cannot be read is not checked here; the transfer
  // itself reports it.
  if (error) return S_OK;
  long long kilobytes = 0;
  try {
    std::size_t used = 0;
    kilobytes = std::stoll(qv::text::Utf16ToUtf8(limitText.View()), &used);
  } catch (...) {
    return S_OK;
  }
  if (kilobytes <= 0 || kilobytes == std::numeric_limits<long long>::max()) return S_OK;
  // n x 1024 beyond the 64-bit range is no limit a file can reach.
  if (kilobytes > std::numeric_limits<long long>::max() / 1024) return S_OK;
  const auto limit = static_cast<std::uintmax_t>(kilobytes) * 1024u;
  if (size > limit) return Global::MakeQvError(kTooLarge, u"File exceeds permitted size.", IID_NULL, IID_NULL);
  return S_OK;
}

HRESULT CNBResourceBase::Transfer(bool upload, const CBstr& folder, bool synchronize, IDispatch* wrapper,
                                  CBstr& root) {
  root = CBstr();
  try {
    HRESULT hr = S_OK;
    CBstr fileName;
    // The user must be allowed to change the resource's file.
    if (upload && FAILED(hr = CheckMayChangeFile(wrapper))) return hr;
    if (IsNewEntity()) {
      return Fail(kNotPosted, u"The resource must be saved (posted) before it can be uploaded to the Orvalinth Platform.");
    }
    if (FAILED(hr = CheckedFileName(fileName))) return hr;
    if (upload) {
      std::string source;
      if (qv::sys::JoinBelow(NativeOf(folder), fileName.View(), source) != qv::sys::PathRefusal::kNone ||
          !std::filesystem::exists(source)) {
        return Fail(kNotInFolder, kUploadFailedText);
      }
    }
    CBstr server;
    CBstr local;
    if (FAILED(hr = DefaultFolders(server, local))) return hr;
    CComPtr<IExtendedStorage> storage;
    if (FAILED(hr = MakeStorage(server, local, storage))) return hr;
    // Every file but the resource's own leaves the side about to receive
    // it: the server's folder, or the resource's own cache folder. A
    // folder the caller names is the caller's: nothing in it or below it
    // is ever deleted, so the delete runs before the storage is pointed
    // there, and not at all when the cache folder lies inside it.
    if (upload || !LiesWithin(local, folder)) {
      hr = WithText(CBstr(u"-r *.* -x ") + fileName, [&](BSTR filter) {
        return storage->Delete(filter, upload ? kDeleteServer : kDeleteLocal);
      });
      if (FAILED(hr)) return hr;
    }
    if (!folder.IsEmpty()) {
      hr = WithText(StorageFolder(folder), [&](BSTR path) { return storage->put_ClientPath(path); });
      if (FAILED(hr)) return hr;
    }
    if (upload) {
      BSTR clientPath = nullptr;
      if (FAILED(hr = storage->get_ClientPath(&clientPath))) return hr;
      CBstr file(clientPath);
      SysFreeString(clientPath);
      if (file.IsEmpty() || file.View().back() != u'\\') file = file + u'\\';
      if (FAILED(hr = CheckSize(file + fileName))) return hr;
      const HRESULT saved = WithText(fileName, [&](BSTR filter) {
        return storage->Save(filter, synchronize ? VARIANT_TRUE : VARIANT_FALSE);
      });
      if (FAILED(saved)) return TransferFailed(kUploadFailedText);
      if (saved == S_OK) {
        CFrec request;
        request.Add(u"TABLE_NAME", CBstr(kResourcesTable));
        request.AddLong(u"IDS", static_cast<LONG>(CExtensibleID::GetIdFromText(GetKeyText())));
        try {
          NamedServerCall(link_, u"UpdateVerStamp", request.WriteText());
        } catch (const qv::ComError& error) {
          return Global::MakeQvError(error, IID_NULL, IID_NULL);
        }
      }
      return S_OK;
    }
    BSTR loaded = nullptr;
    const HRESULT got = WithText(fileName, [&](BSTR filter) {
      return storage->Load(filter, synchronize ? VARIANT_TRUE : VARIANT_FALSE, &loaded);
    });
    root = CBstr(loaded);
    SysFreeString(loaded);
    if (FAILED(got)) return TransferFailed(u"The resource could not be downloaded to the Orvalinth client machine.");
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (...) {
    return Fail(5000, u"Unknown error");
  }
}

HRESULT CNBResourceBase::CheckMayChangeFile(IDispatch* wrapper) {
  CBstr current;
  GetFieldString(CBstr(u"RSC_FILE_NAME"), current);
  VARIANT value;
  VariantInit(&value);
  current.CopyToVariant(&value);
  LONG allowed = 0;
  const HRESULT hr = _VerifyPutFieldWithErrorOnFail(CBstr(u"RSC_FILE_NAME"), value, wrapper, &allowed);
  VariantClear(&value);
  return hr;
}

HRESULT CNBResourceBase::Clean(IDispatch* wrapper) {
  // Deleting the copies on the server changes the resource's file: the
  // same right as an upload, on a posted resource as it is now (a
  // baseline's or a stored version's copies are the server's record).
  HRESULT hr = CheckMayChangeFile(wrapper);
  if (FAILED(hr)) return hr;
  if (IsNewEntity()) {
    return Fail(kNotPosted, u"The resource must be saved (posted) before it can be uploaded to the Orvalinth Platform.");
  }
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  if (!key || dynamic_cast<const CBaselinedID*>(key.get()) || dynamic_cast<const CVersionedID*>(key.get())) {
    return Fail(kNotCleanable, u"The stored copies of a resource of a baseline or of a version cannot be deleted.");
  }
  CBstr server;
  CBstr local;
  hr = DefaultFolders(server, local);
  if (FAILED(hr)) return hr;
  CComPtr<IExtendedStorage> storage;
  if (FAILED(hr = MakeStorage(server, local, storage))) return hr;
  return WithText(CBstr(u"-r *.*"), [&](BSTR filter) { return storage->Delete(filter, kDeleteBoth); });
}
