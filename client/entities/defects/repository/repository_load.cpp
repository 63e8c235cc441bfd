// The load: what the server lists under the filter and the local folder
// misses (or holds in an older state) comes down as one archive, or as
// one file.
#include <algorithm>
#include <limits>
#include <vector>

#include "client/core/files/exception.h"
#include "client/core/files/local_files.h"
#include "client/core/files/transfer_filter.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/zip/unzipper.h"
#include "client/entities/defects/repository/repository_files.h"
#include "client/entities/defects/repository/repository_listing.h"
#include "client/entities/defects/repository/repository_task.h"
#include "platform/files/atomic_file.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace repository {

namespace {

constexpr std::string_view kSource = "CProjectRepository::DoLoad";

struct DownloadList {
  CFrec files;  // one record of NAME, IS_DIR per entry
  int count = 0;
  std::int64_t total = 0;
};

// The local place of a listed name: below the client folder, through no
// link; anything else fails the action.
std::string LocalPlaceOf(const std::string& folder, const std::u16string& name, std::string_view source) {
  std::string target;
  if (qv::sys::JoinBelow(folder, name, target) != qv::sys::PathRefusal::kNone) {
    NAuxiliary::ThrowServerException(source, E_INVALIDARG, u"The file '%s' is not below the client folder", {name});
  }
  return target;
}

DownloadList BuildDownloadList(const RepositoryTask& task, bool all, std::string_view source) {
  const NAuxiliary::CAbsoluteFilePath clientBase{std::u16string_view(ClientFolderText(task.clientPath))};
  const NAuxiliary::CAbsoluteFilePath serverBase{std::u16string_view(task.serverPath)};
  NAuxiliary::CFileExploreFilterList clients;
  NAuxiliary::CFileExploreFilterList servers;
  std::vector<int> uncertain;
  NAuxiliary::ParseTransferFilterOnClient(clientBase, serverBase, task.filter, false, clients, servers, uncertain);
  // Only the outdated check looks at the local folder.
  const std::string folder = all ? std::string() : NativeClientFolder(task.clientPath, source);
  DownloadList list;
  for (const ListedEntry& entry : ListFilesInBatches(task.link, task.serverPath, clients, servers, uncertain)) {
    // Checked before the name meets the local folder.
    const std::u16string name = ContainedName(entry.name, source);
    if (!all) {
      const std::string local = LocalPlaceOf(folder, name, source);
      if (!NAuxiliary::IsLocalFileOutdated(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(local)), entry.time)) continue;
    }
    list.files.Add(u"NAME", entry.name);
    list.files.Add(u"IS_DIR", entry.isDir);
    list.files.EndRecord();
    ++list.count;
    // The sizes are the server's: their sum stops at the largest size
    // rather than wrapping into a negative total.
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    const std::int64_t size = std::max<std::int64_t>(0, entry.size);
    list.total = size > kMost - list.total ? kMost : list.total + size;
  }
  return list;
}

// The one file of a load without an archive goes below the client folder.
long PlaceSingleFile(const RepositoryTask& task, const DownloadList& list, const CTempTransferFile& data) {
  CFrec files(list.files.GetText());
  if (files.ReadRecord() != 1) return E_FAIL;
  if (IsFolderFlag(files.Get(u"IS_DIR").View())) return E_FAIL;
  const std::u16string name = ContainedName(files.Get(u"NAME").View(), kSource);
  if (files.ReadRecord() == 1) return E_FAIL;
  const std::string folder = NativeClientFolder(task.clientPath, kSource);
  if (!NAuxiliary::CreateFolderChain(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(folder)))) {
    throw static_cast<long>(ERROR_PATH_NOT_FOUND);
  }
  const std::string target = LocalPlaceOf(folder, name, kSource);
  // A failed copy fails the load: the caller would otherwise take a stale
  // or missing file for the server's. The copy replaces the file whole:
  // another process of the user may be reading the same cached file (a
  // second tool on the project reading its download rules), and a file
  // emptied for rewriting would read as one without rules.
  if (const int error = qv::sys::CopyFileAtomically(data.NativePath(), target, 0644)) throw static_cast<long>(error);
  return 0;
}

long Download(const RepositoryTask& task, const std::u16string& serverPath, const DownloadList& list) {
  CFrec request;
  request.Add(u"ROOT", serverPath);
  request.Add(u"FILES", list.files.GetText());
  request.Add(u"IS_ZIP", task.zip ? u"Y" : u"N");
  // Removed whatever happens: a failed load leaves no stray copy behind.
  const CTempTransferFile data;
  CBstr answer;
  constexpr LONG kMostExpected = std::numeric_limits<LONG>::max();
  const LONG expected = list.total > kMostExpected ? kMostExpected : static_cast<LONG>(list.total);
  task.link.DownloadRepositoryFiles(request.WriteText(), CBstr(data.Path()), answer, expected);
  if (!task.zip) return PlaceSingleFile(task, list, data);
  // The archive unpacks into the client folder, which a first load into
  // the cache has not made yet.
  const std::string folder = NativeClientFolder(task.clientPath, kSource);
  if (!NAuxiliary::CreateFolderChain(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(folder)))) {
    throw static_cast<long>(ERROR_PATH_NOT_FOUND);
  }
  const NAuxiliary::CAbsoluteFilePath clientBase{std::u16string_view(ClientFolderText(task.clientPath))};
  NAuxiliary::CUnzipper(clientBase.GetPath()).Extract(qv::sys::ToServerPath(data.Path()));
  return 0;
}

// A run's files may still lie under the folder its test gave: a load
// below the project's run repository that finds nothing looks there.
bool UsesFallback(const RepositoryTask& task) {
  if (task.fallbackServerPath.empty()) return false;
  RefPtr<CProjectData> project(static_cast<CProjectData*>(nullptr));
  if (FAILED(FindProjectDataOfSession(task.link, project)) || !project) return false;
  const std::u16string_view runs = project->RunRepository.View();
  return !runs.empty() && std::u16string_view(task.serverPath).substr(0, runs.size()) == runs;
}

}  // namespace

long DoLoad(const RepositoryTask& task) {
  DownloadList list = BuildDownloadList(task, false, kSource);
  std::u16string serverPath = task.serverPath;
  if (list.count == 0 && UsesFallback(task)) {
    RepositoryTask fallback = task;
    fallback.serverPath = task.fallbackServerPath;
    list = BuildDownloadList(fallback, false, kSource);
    serverPath = fallback.serverPath;
  }
  if (list.count == 0) return 0;
  RepositoryTask used = task;
  used.serverPath = serverPath;
  return Download(used, serverPath, list);
}

std::int64_t DownloadSize(const RepositoryTask& task) {
  return BuildDownloadList(task, true, "CProjectRepository::DoGetEntityDownloadSize").total;
}

}  // namespace repository
