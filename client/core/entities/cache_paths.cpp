/*
 * Computes places in the local cache, either from a key text or from a server path. The overloads
 * that take a link look up the cache folder, the project folder and, for server paths, the storage
 * roots, then hand them to the overloads that work on plain texts. Key types, prefixes and the
 * rest of a server path are checked before they are joined to a local folder. Historical and
 * baselined entities share one scheme of numbered folder levels.
 */
#include "client/core/entities/cache_paths.h"

#include <cstdio>
#include <memory>
#include <string>

#include "client/core/module/cache_folder.h"
#include "client/core/link/server_link.h"
#include "client/core/link/user_session.h"
#include "client/core/project/project_data.h"
#include "client/core/project/project_map.h"
#include "platform/files/containment.h"

namespace {

CBstr Decimal(LONG value) { return CBstr(value); }

// Pads to four digits but does not cut longer numbers: 7 gives "0007" and 12345 gives "12345".
CBstr Level(LONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", static_cast<int>(value));
  CBstr level;
  level = text;
  return level;
}

// "<l1>\<l2>\<l3>": the second level is the whole quotient by 1024 so
// that its text keeps growing with the id.
CBstr Levels(LONG id) {
  // Bit 30 is left out of the levels only; the callers append the full id as a folder of its own,
  // so ids that differ in that bit still get different paths.
  const LONG m = id & ~LONG{0x40000000};
  // Id 5000000 gives 4, 4882 and 832, so "0004\4882\0832".
  return Level(m / 1048576) + u'\\' + Level(m / 1024) + u'\\' + Level(m % 1024);
}

// A type text becomes one folder name of the local cache.
bool IsSafeFolderName(std::u16string_view name) { return qv::sys::CheckSingleName(name) == qv::sys::PathRefusal::kNone; }

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The length of the root's part of the path (without a separator of its
// own at the end), or npos when the root does not hold the path.
std::size_t RootLength(std::u16string_view path, std::u16string_view root) {
  while (!root.empty() && IsSeparator(root.back())) root.remove_suffix(1);
  // A root that is empty or only separators holds nothing; otherwise an unset root would match
  // every path.
  if (root.empty() || path.size() < root.size()) return std::u16string_view::npos;
  if (!CBstr(path.substr(0, root.size())).EqualsNoCase(CBstr(root))) return std::u16string_view::npos;
  // The match must end at a separator, so "D:\db" does not hold "D:\db2\a". A path equal to the
  // root is held.
  if (path.size() > root.size() && !IsSeparator(path[root.size()])) return std::u16string_view::npos;
  return root.size();
}

}  // namespace

CBstr MakeEntityRepositoryFolderHist(const CVersionedID& key) {
  return key.GetType() + u'\\' + Levels(key.GetId()) + u'\\' + Decimal(key.GetId()) + u'\\' + Decimal(key.GetVersion());
}

CBstr MakeEntityRepositoryFolderBaseline(const CBaselinedID& key) {
  return Levels(key.GetBaselineId()) + u'\\' + Decimal(key.GetBaselineId());
}

CBstr MakeEntityRepositoryPathHist(const CBstr& histRepository, const CVersionedID& key) {
  return histRepository + u'\\' + MakeEntityRepositoryFolderHist(key);
}

CBstr MakeEntityRepositoryPathBaseline(const CBstr& baselineRepository, const CBaselinedID& key) {
  return baselineRepository + u'\\' + MakeEntityRepositoryFolderBaseline(key);
}

HRESULT MakeAttachmentLocalPath(const CBstr& cacheFolder, const CBstr& projectFolderName, const CBstr& prefix,
                                const CBstr& keyText, CBstr& path) {
  // The out path is assigned only on success, so a refused key leaves the caller's text as it was.
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(keyText);
  if (!key) return E_INVALIDARG;
  const CBstr base = cacheFolder + u'\\' + projectFolderName + u'\\';
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key.get())) {
    // Only numbers from the key go in here, so there is no name to check.
    path = base + u"baseline\\" + MakeEntityRepositoryFolderBaseline(*baselined);
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(key.get())) {
    // The type is joined into the path as it stands, so the check has to come before the folder is
    // built.
    if (!IsSafeFolderName(versioned->GetType().View())) return E_INVALIDARG;
    path = base + u"hist\\" + MakeEntityRepositoryFolderHist(*versioned);
  } else {
    // The owner's table becomes a folder name as well.
    if (!IsSafeFolderName(prefix.View())) return E_INVALIDARG;
    path = base + u"Attach\\" + prefix + u'\\' + Decimal(key->GetId());
  }
  return S_OK;
}

CBstr GetCacheFolderForLink(const CRemApiLinkXPtr& link) {
  const CRemApiContext* context = link.Context();
  const auto login = context ? context->loginInfo.Get() : nullptr;
  // A link without a context or login counts as not privileged.
  const bool privileged = login && login->PrivilegedFlag() != 0;
  CBstr folder = qv::core::GetCacheFolder(!privileged);
  // The caller is about to keep server files below it: from now on the
  // cache manager may sweep it.
  qv::core::MarkCacheFolder(folder.View());
  return folder;
}

HRESULT MakeAttachmentLocalPath(const CRemApiLinkXPtr& link, const CBstr& prefix, const CBstr& keyText, CBstr& path) {
  const auto session = UserSessionOf(link);
  // Tested first, so that a link without an open project does not get a cache folder chosen and
  // marked.
  if (!session) return E_INVALIDARG;
  return MakeAttachmentLocalPath(GetCacheFolderForLink(link), session->ProjectFolder(), prefix, keyText, path);
}

HRESULT MakeAttachmentCachePath(const CBstr& cacheFolder, const CBstr& projectFolderName, const CacheRoots& roots,
                                const CBstr& path, CBstr& local) {
  struct Root {
    const CBstr& server;
    const char16_t* folder;
  };
  // The empty folder name puts repository files directly below the project folder.
  const Root known[] = {{roots.repository, u""}, {roots.history, u"hist"}, {roots.baseline, u"baseline"}};
  const std::u16string_view text = path.View();
  const Root* best = nullptr;
  std::size_t bestLength = 0;
  for (const Root& root : known) {
    const std::size_t length = RootLength(text, root.server.View());
    // Roots may be nested, so the longest match wins. With repository "D:\db" and history
    // "D:\db\h", the path "D:\db\h\x" goes to "hist\x", not to "h\x". For equal lengths the
    // earlier entry stays.
    if (length != std::u16string_view::npos && (!best || length > bestLength)) {
      best = &root;
      bestLength = length;
    }
  }
  if (!best) {
    // Success here does not mean a place in the cache: the caller gets its own path back.
    local = path;
    return S_OK;
  }
  // Leading separators are dropped so that the rest can be judged and joined as a relative path.
  std::u16string_view rest = text.substr(bestLength);
  while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
  if (qv::sys::CheckRelativePath(rest) != qv::sys::PathRefusal::kNone) {
    local = CBstr();
    return E_INVALIDARG;
  }
  std::u16string joined = cacheFolder.Str() + u'\\' + projectFolderName.Str();
  if (*best->folder) joined += std::u16string(u"\\") + best->folder;
  if (!rest.empty()) joined += u'\\';
  // With cache "C:\c", project "P" and repository "D:\db", the path "d:\DB\Attach/BUG/7" becomes
  // "C:\c\P\Attach\BUG\7".
  for (const char16_t c : rest) joined += c == u'/' ? u'\\' : c;
  local = CBstr(std::move(joined));
  return S_OK;
}

HRESULT MakeAttachmentCachePath(const CRemApiLinkXPtr& link, const CBstr& path, CBstr& local) {
  const auto session = UserSessionOf(link);
  RefPtr<CProjectData> project;
  // The session is tested before it is used for the lookup; a failed lookup and an empty result
  // both count as no open project.
  if (!session || FAILED(FindProjectData(session->ProjectKey(), session->UserName(), project)) || !project) {
    local = path;
    return S_OK;
  }
  const CacheRoots roots{project->DBPath, project->HistRepository, project->BaselineRepository};
  return MakeAttachmentCachePath(GetCacheFolderForLink(link), session->ProjectFolder(), roots, path, local);
}
