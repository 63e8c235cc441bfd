// Where a component's script and picture live, on the server and in the
// local cache, and the upload of its snapshot picture.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <zip.h>

#include "client/core/entities/cache_paths.h"
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/files/exception.h"
#include "client/core/files/explore_files.h"
#include "client/core/files/file_path.h"
#include "client/core/files/library_visitors.h"
#include "client/core/files/zip_file_list.h"
#include "client/core/link/server_call_text.h"
#include "client/core/link/user_session.h"
#include "client/core/module/temp_paths.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/zip/zipper.h"
#include "client/entities/business_components/components/application_areas.h"
#include "client/entities/business_components/components/component_entity.h"
#include "client/entities/libraries/assets/asset_storage.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/entity_base.h"
#include "client/idl/versions.h"
#include "platform/com/dispatch_driver.h"
#include "platform/errors/com_error.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace {

constexpr LONG kUnknownError = 5000;

// A temporary file, removed on every way out.
class TempFile {
 public:
  // A constructor that throws leaves no object, so the destructor never runs with an unset path.
  // The name is kept as UTF-8 because zipOpen64 and std::remove take narrow strings.
  TempFile() {
    CBstr path;
    const HRESULT hr = MakeTempFileName(path);
    if (FAILED(hr)) throw qv::ComError(hr);
    native_ = qv::text::Utf16ToUtf8(path.View());
  }
  // The result is ignored, so a file that is already gone does no harm here.
  ~TempFile() { std::remove(native_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Native() const { return native_; }
  CBstr Text() const { return CBstr(qv::text::Utf8ToUtf16(native_)); }

 private:
  std::string native_;
};

}  // namespace

// Works out two folders for one component. The server folder follows the kind of key: baseline,
// then history, then the user's check-out area or the shared repository. The local one is built
// under the cache folder of the link and project. Both outputs are cleared first, but a late
// failure can leave server filled in, so callers must go by the result alone.
HRESULT CQvBaseComponent::StoragePaths(CBstr& server, CBstr& local) {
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
  CBstr physical;
  HRESULT hr = GetFieldString(CBstr(u"CO_PHYSICAL_PATH"), physical);
  if (FAILED(hr)) return hr;
  // The server names the folder: it must stay below the folders it is
  // joined to.
  if (qv::sys::CheckRelativePath(qv::sys::ToServerPath(physical.View())) != qv::sys::PathRefusal::kNone) {
    return Fail(kUnknownError, u"%s is not a valid storage path for a component.", physical.View());
  }
  // The cache is split by project folder, so components of two projects do not share one local
  // root.
  const CBstr root = GetCacheFolderForLink(link_) + u'\\' + session->ProjectFolder();
  const auto* versioned = dynamic_cast<const CVersionedID*>(key.get());
  // A baseline id of -1 means no baseline, and such a key falls through to the tests below. A real
  // baseline is tested before the version, so it decides the server folder when a key has both.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get());
      baselined && baselined->GetBaselineId() != -1) {
    server = MakeEntityRepositoryPathBaseline(project->BaselineRepository, *baselined) + u"\\components\\" + physical;
  } else if (versioned) {
    // The history folder comes from the key alone; the physical path is not added to it.
    server = MakeEntityRepositoryPathHist(project->HistRepository, *versioned);
  } else {
    // A component checked out by this session's user is read from the check-out area, and one held
    // by somebody else from the shared repository. If the version data cannot tell who holds it,
    // the flag stays false and the shared repository is used.
    bool checkedOutByMe = false;
    if (project->VCS) {
      CComPtr<IDispatch> data;
      if (FAILED(hr = get_VersionData(weak_from_this().lock(), CBstr(u"CO"), &data, link_))) return hr;
      CComPtr<IVersionData> version;
      BSTR by = nullptr;
      if (data && SUCCEEDED(data->QueryInterface(IVersionData::kIid, reinterpret_cast<void**>(&version))) &&
          SUCCEEDED(version->get_CheckedOutBy(&by))) {
        // User names are compared without regard to case.
        checkedOutByMe = CBstr(by).EqualsNoCase(session->UserName());
      }
      SysFreeString(by);
    }
    server = checkedOutByMe ? project->CheckoutRepository + u"\\components\\" + physical
                            : project->ComponentRepository + u'\\' + physical;
  }
  if (FAILED(hr = CAssetStorageManager::GetComponentStoragePath(key.get(), root, local))) return hr;
  if (versioned) {
    std::u16string text = local.Str();
    if (!text.empty()) text.pop_back();
    local = CBstr(std::move(text));
  } else {
    // Joined by the containment rule, not only checked as text: a link
    // below the cache folder would carry the component's files elsewhere.
    std::string joined;
    const std::string folder = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(local.View()));
    // The call is made for its verdict; local itself is put together below in its own path form.
    if (qv::sys::JoinBelow(folder, qv::sys::ToServerPath(physical.View()), joined) != qv::sys::PathRefusal::kNone) {
      return Fail(kUnknownError, u"%s is not a valid storage path for a component.", physical.View());
    }
    local = local + physical;
  }
  return S_OK;
}

// Gives the storage object for a component's script (kind 0) or picture (kind 1). Application
// areas are served by their adapter, and other components by the folders from StoragePaths.
HRESULT CQvBaseComponent::ExtendedStorage(LONG kind, IDispatch* wrapper, IDispatch** storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  LONG offset = 0;
  // Ids above the offset belong to application areas. With an offset of 1000, id 1005 goes to the
  // adapter while id 1000 stays here; an offset of zero turns the redirection off.
  if (ApplicationAreaOffset(link_, &offset) && offset > 0 && id > offset) {
    CComPtr<IUnknown> adapter;
    if (FAILED(hr = ApplicationAreaService()->MakeAdapter(link_, wrapper, &adapter))) return hr;
    CComPtr<IDispatch> face;
    if (!adapter || FAILED(hr = adapter->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&face)))) {
      // When the adapter is null although MakeAdapter succeeded, hr still holds a success code, so
      // E_FAIL is returned in its place.
      return FAILED(hr) ? hr : E_FAIL;
    }
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = kind;
    VARIANT result;
    VariantInit(&result);
    const VARIANT args[] = {index};
    if (FAILED(hr = qv::com::GetProperty(face.get(), u"ExtendedStorage", &result, args))) return hr;
    // The reference held by the variant passes to the caller, which is why the variant is not
    // cleared on this path. Clearing it would release the object just handed out.
    if (result.vt == VT_DISPATCH) {
      *storage = result.pdispVal;
      return S_OK;
    }
    VariantClear(&result);
    return E_FAIL;
  }
  // Any other kind is refused before the paths are worked out.
  const char16_t* folder = kind == 0 ? u"\\COMPONENT_SCRIPT" : kind == 1 ? u"\\COMPONENT_PICTURE" : nullptr;
  if (!folder) return E_INVALIDARG;
  CBstr server, local;
  if (FAILED(hr = StoragePaths(server, local))) return hr;
  return CreateExtendedStorage(server + folder, local + folder, link_, storage, true, nullptr);
}

// Uses the same folder name as kind 0 of ExtendedStorage; the two must stay equal for both to
// reach the same script.
HRESULT CQvBaseComponent::RepositoryPath(bool serverSide, CBstr& path) {
  path = CBstr();
  CBstr server, local;
  const HRESULT hr = StoragePaths(server, local);
  if (FAILED(hr)) return hr;
  path = (serverSide ? server : local) + u"\\COMPONENT_SCRIPT";
  return S_OK;
}

// Packs Picture.png from the folder into a temporary zip, sends it to the server and then marks
// the component as having a picture. Returns S_FALSE when the walk put nothing into the archive.
// Exceptions from the walk, the archive and the call are turned into results here.
HRESULT CQvBaseComponent::UploadSnapshot(const CBstr& folder) {
  LONG id = 0;
  HRESULT hr = EntityIdAsLong(*this, &id);
  if (FAILED(hr)) return hr;
  try {
    // The file walk reads folders in the server's form; one rooted
    // without a drive is on the current one. Read before the archive is
    // opened, so that a folder it refuses leaves nothing open.
    std::u16string base = qv::sys::ToServerPath(folder.View());
    // The folder gets a closing backslash, and then a drive if it starts with a single backslash:
    // \work\snap becomes C:\work\snap\, while \\host\share only gains the backslash. An empty
    // folder becomes C:\.
    if (base.empty() || base.back() != u'\\') base += u'\\';
    if (base[0] == u'\\' && (base.size() < 2 || base[1] != u'\\')) base = u"C:" + base;
    const NAuxiliary::CAbsoluteFilePath root{std::u16string_view(base)};
    NAuxiliary::CFileExploreFilterList filters(u"Picture.png", root);
    const NAuxiliary::CZipFileList names(filters, filters);
    // Declared outside the inner blocks so that the file lasts until the upload has returned.
    const TempFile archive;
    zipFile file = zipOpen64(archive.Native().c_str(), APPEND_STATUS_CREATE);
    // zipOpen64 reports failure only as a null handle, so the reason is taken from errno, with EIO
    // when errno is zero.
    if (!file) return Global::MakeWinError(errno ? errno : EIO, u"The snapshot archive cannot be made.",
                                           TypeInfo().typeGuid, IBaseField::kIid);
    bool added = false;
    // The zip handle has no owner that closes it, so this block closes it on an exception and
    // passes the exception on. Leaving the block also ends the zipper before the handle is closed
    // below.
    try {
      NAuxiliary::CZipper zipper(root.GetPath(), names, file);
      NAuxiliary::CFV_BuildForest forest(zipper);
      NAuxiliary::CExploreFiles explorer;
      explorer.Explore(root, NAuxiliary::CFVFAlwaysOK::Instance(), forest, filters, nullptr);
      added = !zipper.IsEmpty();
    } catch (...) {
      zipClose(file, nullptr);
      throw;
    }
    // Closing writes the zip's central directory, so the archive is complete only after this and
    // must not be uploaded earlier.
    const int closed = zipClose(file, nullptr);
    if (closed != ZIP_OK) {
      return Global::MakeWinError(NAuxiliary::CZipper::ZipErrorToErrno(closed), u"The snapshot archive cannot be closed.",
                                  TypeInfo().typeGuid, IBaseField::kIid);
    }
    // A folder without the picture uploads nothing, and the component
    // must not claim a picture it did not get.
    if (!added) return S_FALSE;
    {
      std::error_code missing;
      if (!std::filesystem::exists(archive.Native(), missing) || missing) {
        return Global::MakeWinError(2, u"The snapshot archive is missing.", TypeInfo().typeGuid, IBaseField::kIid);
      }
      CFrec request;
      request.AddLong(u"IDS", id);
      const qv::core::InText sent(request.WriteText());
      const qv::core::InText function(CBstr(u"ComponentUploadSnapshot"));
      const qv::core::InText path(archive.Text());
      qv::core::OutText answer;
      // A failed call becomes a ComError, which the first handler below reports through
      // FailServer.
      qv::ThrowIfFailed(link_->GenericStreamUploadCall(function, sent, path, answer.Out()));
    }
  } catch (const qv::ComError& error) {
    return FailServer(error);
  } catch (long number) {
    return Global::MakeWinError(number, u"The snapshot cannot be uploaded.", TypeInfo().typeGuid, IBaseField::kIid);
  } catch (NAuxiliary::CServerException& failure) {
    return failure.SetErrorInfo();
  } catch (const exception_t& failure) {
    return Fail(kUnknownError, u"%s", failure.GetText());
  }
  // The lock is taken only after the upload has returned, so the entity is not held while the
  // archive travels.
  const qv::sys::CriticalSectionLock guard(EntityLock());
  SetLoadedFieldValue(CBstr(u"CO_HAS_PICTURE"), CBstr(u"Y"));
  return S_OK;
}
