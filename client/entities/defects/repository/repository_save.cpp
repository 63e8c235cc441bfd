// The save: what the filter selects goes up as one archive of the files
// that are new or changed against the server's listing, or as one file.
#include <cerrno>
#include <cstdio>
#include <ctime>

#include <zip.h>

#include "client/core/files/exception.h"
#include "client/core/files/explore_files.h"
#include "client/core/files/library_visitors.h"
#include "client/core/files/local_files.h"
#include "client/core/files/transfer_filter.h"
#include "client/core/files/zip_file_list.h"
#include "client/core/link/login_info.h"
#include "client/core/records/frec.h"
#include "client/core/zip/zipper.h"
#include "client/entities/defects/repository/repository_files.h"
#include "client/entities/defects/repository/repository_listing.h"
#include "client/entities/defects/repository/repository_task.h"
#include "client/entities/defects/repository/upload_filter.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace repository {

namespace {

constexpr std::string_view kSource = "CProjectRepository::DoSave";

bool ForceUploadAll(const CRemApiLinkXPtr& link) {
  CRemApiContext* context = link.Context();
  // The shared pointer is held locally, so the login information stays alive while it is read.
  // Without a context or a login the answer is false and the save keeps comparing against the
  // server's listing.
  const std::shared_ptr<CLoginInfo> login = context ? context->loginInfo.Get() : nullptr;
  if (!login) return false;
  CBstr force;
  login->GetParam(CBstr(u"FORCE_UPLOAD_ALL_FILES"), force);
  return force.EqualsNoCase(CBstr(u"Y"));
}

// "YYYY-MM-DD hh:mm:ss" of the local time of the seconds.
std::u16string LocalTimeText(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // localtime_r gives null when the year does not fit; the save then fails instead of sending a
  // made-up time.
  if (!::localtime_r(&time, &parts)) throw static_cast<long>(ERROR_INVALID_DATA);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024-03.
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return qv::text::Utf8ToUtf16(text);
}

void Upload(const RepositoryTask& task, const CFrec& request, const std::u16string& file) {
  CBstr answer;
  task.link.UploadRepositoryFiles(request.WriteText(), CBstr(file), answer);
}

long SaveArchive(const RepositoryTask& task, const NAuxiliary::CAbsoluteFilePath& clientBase,
                 NAuxiliary::CFileExploreFilterList& clients, const NAuxiliary::CFileExploreFilterList& servers,
                 const std::vector<int>& uncertain) {
  using namespace NAuxiliary;
  // Declared outside the condition because visitorFilter may point at it until the walk below has
  // ended.
  CUploadFileVisitorFilter uploadFilter(clientBase.GetPath());
  IFileVisitorFilter* visitorFilter = &CFVFAlwaysOK::Instance();
  // When everything is forced up, or there are no client filters, the server is not asked for its
  // listing and the always-OK filter stays in place.
  if (!ForceUploadAll(task.link) && clients.GetCount() > 0) {
    for (const ListedEntry& entry : ListFilesInBatches(task.link, task.serverPath, clients, servers, uncertain)) {
      // A listed name that is not below the folder raises here, before any archive has been
      // started.
      uploadFilter.AddListed(ContainedName(entry.name, kSource), {entry.time, entry.size});
    }
    visitorFilter = &uploadFilter;
  }
  const CZipFileList names(clients, servers);
  const CTempTransferFile archive;
  zipFile file = zipOpen64(archive.NativePath().c_str(), APPEND_STATUS_CREATE);
  // zipOpen64 can fail without setting errno; EIO stands in then, since an error of 0 would read
  // as success.
  if (!file) throw static_cast<long>(errno ? errno : EIO);
  bool empty = true;
  try {
    // The zipper writes through `file`, so it lives inside the block and is gone before zipClose
    // on both the normal and the failing path. That is why its IsEmpty result is copied out.
    CZipper zipper(clientBase.GetPath(), names, file);
    CFV_BuildForest forest(zipper);
    CExploreFiles explorer;
    explorer.Explore(clientBase, *visitorFilter, forest, clients, nullptr);
    empty = zipper.IsEmpty();
  } catch (...) {
    // The handle has no owner that would close it during unwinding. The result of this close is
    // dropped so that the first failure is the one reported.
    zipClose(file, nullptr);
    throw;
  }
  // Closing writes the archive's central directory, so the file is complete only after this
  // succeeds; uploading earlier would send an archive that cannot be read.
  const int closed = zipClose(file, nullptr);
  if (closed != ZIP_OK) throw static_cast<long>(CZipper::ZipErrorToErrno(closed));
  if (empty) return 0;  // nothing new or changed: nothing is sent
  CFrec request;
  request.Add(u"ROOT", task.serverPath);
  request.Add(u"IS_ZIP", u"Y");
  Upload(task, request, archive.Path());
  return 0;
}

long SaveSingleFile(const RepositoryTask& task) {
  std::string joined;
  const std::string folder = NativeClientFolder(task.clientPath, kSource);
  // The filter is taken here as the relative path of one file, not as a pattern list. It must pass
  // both checks, and an empty one is refused because it would name the client folder itself.
  if (qv::sys::JoinBelow(folder, task.filter, joined) != qv::sys::PathRefusal::kNone ||
      qv::sys::CheckRelativePath(task.filter) != qv::sys::PathRefusal::kNone || task.filter.empty()) {
    NAuxiliary::ThrowServerException(kSource, E_INVALIDARG, u"The file '%s' is not below the client folder",
                                     {task.filter});
  }
  const std::u16string path = qv::sys::ToServerPath(qv::text::Utf8ToUtf16(joined));
  if (NAuxiliary::GetFileKind(path) != NAuxiliary::kFileNormal &&
      NAuxiliary::GetFileKind(path) != NAuxiliary::kFileReadOnly) {
    // A missing file is a failure: a success code would tell the caller
    // the file is on the server.
    throw static_cast<long>(ERROR_FILE_NOT_FOUND);
  }
  const NAuxiliary::LocalFileStamp stamp = NAuxiliary::GetLocalFileStamp(path);
  CFrec request;
  request.Add(u"ROOT", task.serverPath);
  request.Add(u"IS_ZIP", u"N");
  request.Add(u"NAME", task.filter);
  request.Add(u"TIME", LocalTimeText(stamp.time));
  // The file helpers above take the server form of the path, while the upload gets the native one,
  // as it does for the archive.
  Upload(task, request, qv::text::Utf8ToUtf16(joined));
  return 0;
}

}  // namespace

long DoSave(const RepositoryTask& task) {
  if (!task.zip) return SaveSingleFile(task);
  // Called only for its check: an unusable client folder raises before the filter is parsed or the
  // server is asked. SaveSingleFile makes the same check itself.
  NativeClientFolder(task.clientPath, kSource);
  const NAuxiliary::CAbsoluteFilePath clientBase{std::u16string_view(ClientFolderText(task.clientPath))};
  const NAuxiliary::CAbsoluteFilePath serverBase{std::u16string_view(task.serverPath)};
  NAuxiliary::CFileExploreFilterList clients;
  NAuxiliary::CFileExploreFilterList servers;
  std::vector<int> uncertain;
  NAuxiliary::ParseTransferFilterOnClient(clientBase, serverBase, task.filter, true, clients, servers, uncertain);
  return SaveArchive(task, clientBase, clients, servers, uncertain);
}

}  // namespace repository
