// A requirement's rich content (req_parts.h IReqContentPart): its pictures
// travel as one zip archive through the server link's generic stream
// calls ("DownloadRichContentFiles", "UploadRichContentFiles") between the
// server and the project's rich-content folder, and its HTML becomes a
// document file whose picture references point into that folder.
//
// The server's archive is extracted only through the zip layer's checked
// extraction (no entry outside the folder, no link), and every failure of
// a transfer reaches the caller as a failure result: a positive number
// would read as success to a caller that tests for failure.
#include "client/entities/requirements/rich_content/rich_content_part.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <zip.h>

#include "client/core/errors/global_errors.h"
#include "client/core/files/error_context.h"
#include "client/core/files/explore_files.h"
#include "client/core/files/file_path.h"
#include "client/core/files/library_visitors.h"
#include "client/core/files/local_files.h"
#include "client/core/files/zip_file_list.h"
#include "client/core/link/server_call_text.h"
#include "client/core/module/temp_paths.h"
#include "client/core/records/frec.h"
#include "client/core/zip/unzipper.h"
#include "client/core/zip/zipper.h"
#include "client/entities/requirements/req_entity/req_entity.h"
#include "client/entities/requirements/req_entity/req_parts.h"
#include "client/entities/requirements/rich_content/rich_content_document.h"
#include "client/entities/requirements/rich_content/rich_content_folders.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/repository.h"
#include "client/idl/requirement_faces.h"
#include "platform/automation/bstr.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace qv::requirements {
namespace {

// A download of this size or less holds no archive worth opening.
constexpr std::uintmax_t kEmptyDownloadSize = 1024;
constexpr LONG kPathNotFound = 1070;  // QvOLE_ERROR_PATH_NOT_FOUND

// A new temporary file of the system's, removed on every way out.
class TempFile {
 public:
  TempFile() {
    CBstr path;
    const HRESULT hr = MakeTempFileName(path);
    if (FAILED(hr)) throw qv::ComError(hr);
    native_ = qv::text::Utf16ToUtf8(path.View());
  }
  ~TempFile() { std::remove(native_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Native() const { return native_; }
  CBstr Text() const { return CBstr(qv::text::Utf8ToUtf16(native_)); }
  // The form the zip layer takes.
  std::u16string LibraryPath() const { return qv::sys::ToServerPath(qv::text::Utf8ToUtf16(native_)); }

 private:
  std::string native_;
};

std::u16string ThreadErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  std::u16string described = text ? std::u16string(qv::BstrView(text)) : std::u16string();
  SysFreeString(text);
  return described;
}

HRESULT InContext(std::string_view source, const std::function<HRESULT()>& work) {
  return NAuxiliary::RunInErrorContext(CLSID_ProjectRepository, IExtendedStorage::kIid, source, work);
}

// The picture names of a save, each one plain file name of the folder:
// a separator, a parent step or a wildcard could make the archive carry
// files from elsewhere. Empty names (a doubled or trailing comma) name
// nothing.
HRESULT PictureFilters(const CBstr& images, std::vector<NAuxiliary::CFileExploreFilter>& filters) {
  std::u16string_view rest = images.View();
  while (true) {
    const std::size_t comma = rest.find(u',');
    const std::u16string_view name = rest.substr(0, comma);
    if (!name.empty()) {
      if (qv::sys::CheckSingleName(name) != qv::sys::PathRefusal::kNone ||
          name.find_first_of(u"*?") != std::u16string_view::npos) {
        const std::u16string text = u"The picture name '" + std::u16string(name) + u"' is not a plain file name.";
        return Global::MakeError(E_INVALIDARG, text.c_str(), CLSID_ProjectRepository, IExtendedStorage::kIid);
      }
      filters.emplace_back(u".\\", std::u16string(name), NAuxiliary::kFilterWildcard);
    }
    if (comma == std::u16string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return S_OK;
}

class RichContentPart final : public IReqContentPart {
 public:
  HRESULT HasRichContent(CQvBaseReq& req, VARIANT_BOOL* has, IDispatch*, const CRemApiLinkXPtr&) override {
    *has = VARIANT_FALSE;
    CBstr flag;
    // A requirement without the flag column answers by its content.
    if (FAILED(req.GetFieldString(CBstr(u"RQ_HAS_RICH_CONTENT"), flag))) flag = CBstr();
    if (!flag.IsEmpty()) {
      if (flag.EqualsNoCase(CBstr(u"Y"))) *has = VARIANT_TRUE;
      return S_OK;
    }
    CBstr content;
    const HRESULT hr = req.GetFieldString(CBstr(u"RQ_REQ_RICH_CONTENT"), content);
    if (FAILED(hr)) return hr;
    if (!content.IsEmpty()) *has = VARIANT_TRUE;
    return S_OK;
  }

  HRESULT LoadRichContent(CQvBaseReq&, const CBstr& type, LONG id, LONG version, LONG baseline,
                          const CRemApiLinkXPtr& link) override {
    return Load(type, id, version, baseline, link);
  }

  HRESULT SaveRichContent(CQvBaseReq&, const CBstr& type, LONG id, const CBstr& images,
                          const CRemApiLinkXPtr& link) override {
    return InContext("CQvBaseReq::SaveRichContent", [&]() -> HRESULT {
      RichContentFolders folders;
      HRESULT hr = RichContentFoldersOf(link, folders);
      if (FAILED(hr)) return hr;
      std::vector<NAuxiliary::CFileExploreFilter> chosen;
      if (FAILED(hr = PictureFilters(images, chosen))) return hr;
      // A save before any load finds the folder missing: it is made, and
      // the walk then finds none of the pictures.
      if (!NAuxiliary::CreateFolderChain(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(folders.content)))) {
        throw static_cast<long>(ENOENT);
      }
      NAuxiliary::CFileExploreFilterList filters(std::move(chosen));
      // The same list on both sides: archive names are the picture names.
      const NAuxiliary::CZipFileList names(filters, filters);
      const NAuxiliary::CAbsoluteFilePath base{std::u16string_view(folders.contentLibraryPath)};
      const TempFile archive;
      zipFile file = zipOpen64(archive.Native().c_str(), APPEND_STATUS_CREATE);
      if (!file) throw static_cast<long>(errno ? errno : EIO);
      bool walked = false;
      try {
        NAuxiliary::CZipper zipper(base.GetPath(), names, file);
        NAuxiliary::CFV_BuildForest forest(zipper);
        NAuxiliary::CExploreFiles explorer;
        walked = explorer.Explore(base, NAuxiliary::CFVFAlwaysOK::Instance(), forest, filters, nullptr);
      } catch (...) {
        zipClose(file, nullptr);
        throw;
      }
      const int closed = zipClose(file, nullptr);
      if (closed != ZIP_OK) throw static_cast<long>(NAuxiliary::CZipper::ZipErrorToErrno(closed));
      if (walked) {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(archive.Native(), missing);
        if (missing || size == static_cast<std::uintmax_t>(-1)) throw 2L;
      }
      CFrec request;
      request.Add(u"ENTITY_TYPE", type);
      request.AddLong(u"ENTITY_ID", id);
      request.Add(u"IMAGES_NAMES", images);
      // A refused upload is the caller's failure: the pictures are not on
      // the server.
      const qv::core::InText sent(request.WriteText());
      const qv::core::InText function(CBstr(u"UploadRichContentFiles"));
      const qv::core::InText path(archive.Text());
      qv::core::OutText answer;
      qv::ThrowIfFailed(link->GenericStreamUploadCall(function, sent, path, answer.Out()));
      return S_OK;
    });
  }

  HRESULT GenerateRichContentHTMLDocument(CQvBaseReq& req, const CBstr& type, LONG id, CBstr& path,
                                          const CRemApiLinkXPtr& link) override {
    path = CBstr();
    try {
      std::u16string name;
      HRESULT hr = RichContentDocumentName(type, id, name);
      if (FAILED(hr)) return hr;
      RichContentFolders folders;
      if (FAILED(hr = RichContentFoldersOf(link, folders))) return hr;
      // The pictures as the server has them now; without them the
      // document still opens, with its pictures missing.
      Load(type, id, -1, -1, link);
      // The field's text as stored: the read loads it, but would give a
      // memo's HTML as plain text, and the document needs the HTML.
      const CBstr column(u"RQ_REQ_RICH_CONTENT");
      CBstr html;
      if (FAILED(hr = req.GetFieldString(column, html))) return hr;
      CBstr stored;
      int group = 0;
      if (req.GetValueAndGroup(column, stored, group) == 1) html = stored;
      std::string written;
      if (FAILED(hr = WriteRichContentDocument(folders, name, html, written))) return hr;
      path = CBstr(qv::text::Utf8ToUtf16(written));
      return S_OK;
    } catch (const qv::ComError& error) {
      return Global::MakeQvError(error, EntityClasses::Req.clsid, ISupportRichContent::kIid);
    }
  }

 private:
  static HRESULT Load(const CBstr& type, LONG id, LONG version, LONG baseline, const CRemApiLinkXPtr& link) {
    return InContext("CQvBaseReq::LoadRichContent", [&]() -> HRESULT {
      RichContentFolders folders;
      HRESULT hr = RichContentFoldersOf(link, folders);
      if (FAILED(hr)) return hr;
      const TempFile download;
      CFrec request;
      request.Add(u"ENTITY_TYPE", type);
      request.AddLong(u"ENTITY_ID", id);
      request.AddLong(u"VERSION_ID", version);
      request.AddLong(u"BASELINE_ID", baseline);
      try {
        CBstr answer;
        link.GenericStreamDownloadCall(CBstr(u"DownloadRichContentFiles"), request.WriteText(), download.Text(),
                                       answer);
      } catch (const qv::ComError& error) {
        std::u16string text = u"Failed to download rich content";
        // The server's reason, as the error or as the thread's error
        // information the call left.
        std::u16string below = error.Description();
        if (below.empty()) below = ThreadErrorText();
        if (!below.empty()) text += std::u16string(kErrSep) + below;
        return Global::MakeError(error.Error(), text.c_str(), CLSID_ProjectRepository, IExtendedStorage::kIid);
      }
      std::error_code failed;
      const std::uintmax_t size = std::filesystem::file_size(download.Native(), failed);
      if (failed) {
        return Global::MakeQvError(kPathNotFound, u"Can not open rich content zip file", CLSID_ProjectRepository,
                                   IExtendedStorage::kIid);
      }
      if (size <= kEmptyDownloadSize) return S_OK;
      if (!NAuxiliary::CreateFolderChain(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(folders.content)))) {
        throw static_cast<long>(ENOENT);
      }
      NAuxiliary::CUnzipper(folders.contentLibraryPath).Extract(download.LibraryPath());
      return S_OK;
    });
  }
};

}  // namespace

void InstallReqRichContent() { SetReqContentPart(std::make_shared<RichContentPart>()); }
void UninstallReqRichContent() { SetReqContentPart(nullptr); }

}  // namespace qv::requirements
