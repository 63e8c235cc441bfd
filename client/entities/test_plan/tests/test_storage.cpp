// Where a test's files lie: its full path, its folder in the project's
// repository, its folder in the local cache and the extended storage that
// moves files between the two.
#include <memory>
#include <string>

#include "client/core/entities/cache_paths.h"
#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/entities/entity_key.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/entities/test_plan/tests/test_entity.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"

namespace {

// Relative unless it starts with "\\", with a drive and ":\" or with
// "http://".
bool IsRelativePath(std::u16string_view path) {
  // Tested before the length and by exact case. Of the rest, "ab" is too short to hold a drive or
  // share prefix and counts as relative, "C:\x" does not, and "C:x" does, since a drive needs its
  // backslash.
  if (path.substr(0, 7) == u"http://") return false;
  if (path.size() < 3) return true;
  if (path[0] == u'\\' && path[1] == u'\\') return false;
  return !(path[1] == u':' && path[2] == u'\\');
}

}  // namespace

// Roots a relative path in the repository that fits the copy shown: the baseline's, the version's
// or the project's current one. The entity's key tells which.
HRESULT CQvBaseBusinessProcess::GetFullPath(CBstr& path) {
  path = CBstr();
  CBstr stored;
  const HRESULT hr = GetFieldString(CBstr(u"TS_PATH"), stored);
  if (FAILED(hr)) return hr;
  // An empty or absolute path, or a test without project data, gives the stored text unchanged and
  // still succeeds.
  if (stored.IsEmpty() || !IsRelativePath(stored.View()) || !project_) {
    path = stored;
    return S_OK;
  }
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(GetKeyText());
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    // The baseline path is the only one with a folder between: a stored "12\a" ends in
    // "\tests\12\a" here, but in "\12\a" for a version or the current test.
    path = MakeEntityRepositoryPathBaseline(project_->BaselineRepository, *baselined) + u"\\tests\\" + stored;
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    path = MakeEntityRepositoryPathHist(project_->HistRepository, *versioned) + u'\\' + stored;
  } else {
    path = project_->TestRepository + u'\\' + stored;
  }
  return S_OK;
}

HRESULT CQvBaseBusinessProcess::GetRepositoryFolder(CBstr& folder) {
  folder = CBstr();
  CBstr full;
  const HRESULT hr = GetFullPath(full);
  if (FAILED(hr)) return hr;
  const CBstr repository = project_ ? project_->TestRepository : CBstr();
  std::u16string_view text = full.View();
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  // A path of nothing but blanks and tabs counts as empty and gives the repository itself. The
  // trimmed text serves this test alone; the branches below use the path as it was read.
  if (text.empty()) {
    folder = repository;
  } else if (IsRelativePath(full.View())) {
    folder = repository + u'\\' + full;
  } else {
    folder = full;
  }
  return S_OK;
}

// Gathers what the asset service needs to name the local folder: the test's key and id, its
// repository folder, and a cache root made of the link's cache folder and the session's project
// folder. The service and the session are checked first, before a field is read.
HRESULT CQvBaseBusinessProcess::GetClientStoragePath(CBstr& path) {
  path = CBstr();
  const std::shared_ptr<IEntityAssetService> assets = EntityAssetService();
  if (!assets) return REGDB_E_CLASSNOTREG;
  const auto session = UserSessionOf(link_);
  if (!session) return Global::MakeQvError(1021, u"Project is not connected.", IID_NULL, IID_NULL);
  CBstr folder;
  HRESULT hr = GetRepositoryFolder(folder);
  if (FAILED(hr)) return hr;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(hr = get_ID(&id))) return hr;
  const CBstr idText(CBstr::FromVariant(id));
  // The id has been copied into text by now, so the variant can go before the calls that follow.
  VariantClear(&id);
  const CBstr cacheRoot = GetCacheFolderForLink(link_) + u'\\' + session->ProjectFolder();
  return assets->TestStoragePath(GetKeyText(), cacheRoot, folder, idText, path);
}

HRESULT CQvBaseBusinessProcess::GetExtendedStorage(IDispatch** storage, IDispatch* wrapper) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  CBstr server;
  CBstr client;
  HRESULT hr = GetRepositoryFolder(server);
  // Both ends must be known before the storage is made; if one fails, its error goes back and the
  // storage stays null.
  if (FAILED(hr) || FAILED(hr = GetClientStoragePath(client))) return hr;
  // The test's own files: opened to whoever may work with the test, as
  // the test factory's repository storage is.
  return CreateExtendedStorage(server, client, link_, storage, true, wrapper);
}

// Unlike GetFullPath it does not look at the key: a relative path is rooted in the project's
// current repository even when a version or a baseline is shown.
HRESULT CQvBaseBusinessProcess::GetFullPathEx(bool original, CBstr& path) {
  path = CBstr();
  CBstr stored;
  const HRESULT hr = GetFieldString(CBstr(original ? u"TEST_ORG_FULL_PATH" : u"TS_PATH"), stored);
  if (FAILED(hr)) return hr;
  if (!stored.IsEmpty() && IsRelativePath(stored.View()) && project_) {
    path = project_->TestRepository + u'\\' + stored;
  } else {
    path = stored;
  }
  return S_OK;
}

HRESULT CQvBaseBusinessProcess::GetServerRepositoryPath(CBstr& path) {
  path = CBstr();
  CBstr folder;
  HRESULT hr = GetRepositoryFolder(folder);
  if (FAILED(hr)) return hr;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(hr = get_ID(&id))) return hr;
  path = folder + CBstr(CBstr::FromVariant(id));
  VariantClear(&id);
  return S_OK;
}

// Not being checked out is no error: S_OK comes back with found false and an empty path. Errors
// come only from failed field reads.
HRESULT CQvBaseBusinessProcess::GetCheckoutPathIfExist(CBstr& path, bool& found) {
  path = CBstr();
  found = false;
  if (!project_ || !project_->VCS) return S_OK;
  CBstr info;
  HRESULT hr = GetFieldString(CBstr(u"TEST_VCS_INFO"), info);
  if (FAILED(hr)) return hr;
  CFrec state(info);
  state.ReadRecord();
  // Both marks must say YES; a missing one counts as no. The path then returned is the stored
  // text, not rooted in a repository.
  if (!state.Get(u"EXISTINVCS").EqualsNoCase(u"YES") || !state.Get(u"ISCHECKEDOUT").EqualsNoCase(u"YES")) {
    return S_OK;
  }
  if (FAILED(hr = GetFieldString(CBstr(u"TS_PATH"), path))) return hr;
  found = true;
  return S_OK;
}

// Cuts a checked-out file's path back to the test's own checkout folder. For test 1,
// "C:\Ck_Out\Test_1\a\b" gives "C:\Ck_Out\Test_1".
CBstr CQvBaseBusinessProcess::GetCheckoutFolder(const CBstr& path) {
  VARIANT id;
  VariantInit(&id);
  get_ID(&id);
  const std::u16string copy = u"Ck_Out\\Test_" + std::u16string(CBstr::FromVariant(id));
  VariantClear(&id);
  const std::u16string_view text = path.View();
  // Only the whole folder name counts: the copy of test 1 is not found in
  // the folder of test 12.
  for (std::size_t at = text.find(copy); at != std::u16string_view::npos; at = text.find(copy, at + 1)) {
    const std::size_t end = at + copy.size();
    // The name must end the path or be followed by a backslash. A match that fails this is skipped
    // and the search goes on one character later.
    if (end == text.size() || text[end] == u'\\') return CBstr(text.substr(0, end));
  }
  // Without such a folder the last part of the path is dropped: "a\b\c" gives "a\b", and a text
  // with no backslash gives an empty folder.
  const std::size_t last = text.rfind(u'\\');
  return last == std::u16string_view::npos ? CBstr() : CBstr(text.substr(0, last));
}

// The folder and the flag go together: the checkout folder with -1 for a checked-out test, an
// empty folder with 0 otherwise. CTest::get_Attachments passes both on.
HRESULT CQvBaseBusinessProcess::GetAttachmentsFolder(CBstr& folder, LONG& flag) {
  folder = CBstr();
  flag = 0;
  CBstr path;
  bool checkedOut = false;
  const HRESULT hr = GetCheckoutPathIfExist(path, checkedOut);
  if (FAILED(hr)) return hr;
  if (!checkedOut) return S_OK;
  folder = GetCheckoutFolder(path);
  flag = -1;
  return S_OK;
}
