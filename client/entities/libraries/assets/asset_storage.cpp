/*
 * Builds the local cache folders for tests, runs, resources and components as plain text, without
 * touching the disk. The kind of key decides the branch: versions go below "hist", baselines below
 * "baseline", and a plain or null key gets the current folder. Ids and names taken from the server
 * are checked to be single folder names before they are joined; root is used as given. A refused
 * name gives E_INVALIDARG and leaves the path empty.
 */
#include "client/entities/libraries/assets/asset_storage.h"

#include "client/core/entities/cache_paths.h"
#include "platform/files/containment.h"

namespace {

using qv::sys::PathRefusal;

bool IsName(const CBstr& text) { return qv::sys::CheckSingleName(text.View()) == PathRefusal::kNone; }

// The baseline's or the version's folder below root, for the kinds that
// keep a folder per key; empty for a plain key. E_INVALIDARG for a type
// that could leave the folder.
HRESULT HistoricFolder(const CExtensibleID* key, const CBstr& root, const char16_t* kind, CBstr& path,
                       bool& historic) {
  // A null key fails both casts and so counts as not historic. Only the baseline folder is split
  // by kind.
  historic = true;
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key)) {
    path = root + u"\\baseline\\" + MakeEntityRepositoryFolderBaseline(*baselined) + u'\\' + CBstr(kind) + u'\\';
    return S_OK;
  }
  if (const auto* versioned = dynamic_cast<const CVersionedID*>(key)) {
    if (!IsName(versioned->GetType())) return E_INVALIDARG;
    path = root + u"\\hist\\" + MakeEntityRepositoryFolderHist(*versioned) + u'\\';
    return S_OK;
  }
  historic = false;
  return S_OK;
}

}  // namespace

// "a\b\v1" gives "v1", "a\b\" gives an empty text, and a path without a backslash is returned
// whole.
CBstr ServerPathNamePart(const CBstr& serverPath) {
  const std::u16string& text = serverPath.Str();
  const std::size_t slash = text.rfind(u'\\');
  return slash == std::u16string::npos ? serverPath : CBstr(std::u16string_view(text).substr(slash + 1));
}

HRESULT CAssetStorageManager::GetTestStoragePath(const CExtensibleID* key, const CBstr& root, const CBstr& serverPath,
                                                 const CBstr& testId, CBstr& path) {
  path = CBstr();
  // A version's folder depends on the key alone, so the server path and test id are neither used
  // nor checked.
  if (const auto* versioned = dynamic_cast<const CVersionedID*>(key)) {
    if (!IsName(versioned->GetType())) return E_INVALIDARG;
    path = root + u"\\hist\\" + MakeEntityRepositoryFolderHist(*versioned);
    return S_OK;
  }
  const CBstr name = ServerPathNamePart(serverPath);
  // A server folder that ends in a separator names the test's folder
  // itself.
  if (!IsName(testId) || (!name.IsEmpty() && !IsName(name))) return E_INVALIDARG;
  // For test 12 and a server path ending in "\v1" this is Test\12\12\v1.
  CBstr below = u"Test\\" + testId + u'\\' + testId;
  if (!name.IsEmpty()) below = below + u'\\' + name;
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(key)) {
    path = root + u"\\baseline\\" + MakeEntityRepositoryFolderBaseline(*baselined) + u"\\tests\\" + below;
  } else {
    path = root + u'\\' + below;
  }
  return S_OK;
}

// Unlike for a test, an empty name part is not allowed for here. Ids 12 and 7 with a server path
// ending in "\r1" give root\Run\12\12\r1\Run_7.
HRESULT CAssetStorageManager::GetRunStoragePath(const CBstr& root, const CBstr& runServerPath, const CBstr& firstId,
                                                const CBstr& secondId, CBstr& path) {
  path = CBstr();
  const CBstr name = ServerPathNamePart(runServerPath);
  if (!IsName(firstId) || !IsName(secondId) || !IsName(name)) return E_INVALIDARG;
  path = root + u"\\Run\\" + firstId + u'\\' + firstId + u'\\' + name + u"\\Run_" + secondId;
  return S_OK;
}

HRESULT CAssetStorageManager::GetResourceStoragePath(const CExtensibleID* key, const CBstr& root, CBstr& path) {
  path = CBstr();
  bool historic = false;
  const HRESULT hr = HistoricFolder(key, root, u"resources", path, historic);
  // A historic path is complete already; going on would overwrite it with the current folder.
  if (FAILED(hr) || historic) return hr;
  path = root + u"\\resources\\";
  return S_OK;
}

HRESULT CAssetStorageManager::GetComponentStoragePath(const CExtensibleID* key, const CBstr& root, CBstr& path) {
  path = CBstr();
  bool historic = false;
  const HRESULT hr = HistoricFolder(key, root, u"components", path, historic);
  if (FAILED(hr) || historic) return hr;
  path = root + u"\\components\\";
  return S_OK;
}
