#pragma once
// Paths below the local cache folder for attachments and for historical
// and baselined copies of entity files. Texts are in the stored form
// (backslashes); nothing here creates folders.
#include "client/core/text/cbstr.h"
#include "client/core/entities/entity_key.h"
#include "platform/automation/hresult.h"

// Ids spread over three folder levels so that no folder grows too large:
// "<type>\<l1>\<l2>\<l3>\<id>\<version>".
CBstr MakeEntityRepositoryFolderHist(const CVersionedID& key);
// "<l1>\<l2>\<l3>\<baseline id>".
CBstr MakeEntityRepositoryFolderBaseline(const CBaselinedID& key);
// The repository folder + "\" + the folder above.
CBstr MakeEntityRepositoryPathHist(const CBstr& histRepository, const CVersionedID& key);
CBstr MakeEntityRepositoryPathBaseline(const CBstr& baselineRepository, const CBaselinedID& key);

// The local folder for files of a key, below
// "<cache folder>\<project folder name>": "baseline\..." for a baselined
// key, "hist\..." for a versioned one, "Attach\<prefix>\<id>" otherwise.
// A key text that does not parse, or whose type text or prefix could
// leave the folder, gives E_INVALIDARG and no path: key texts come from callers and
// from the server.
HRESULT MakeAttachmentLocalPath(const CBstr& cacheFolder, const CBstr& projectFolderName, const CBstr& prefix,
                                const CBstr& keyText, CBstr& path);

class CRemApiLinkXPtr;

// The cache folder; a chosen folder is kept as the configured one unless
// the link's user is privileged.
CBstr GetCacheFolderForLink(const CRemApiLinkXPtr& link);
// MakeAttachmentLocalPath below the link's cache folder and the folder of
// its open project; E_INVALIDARG without an open project as well.
HRESULT MakeAttachmentLocalPath(const CRemApiLinkXPtr& link, const CBstr& prefix, const CBstr& keyText, CBstr& path);

// The project's storage roots on the server whose files the local cache
// keeps copies of.
struct CacheRoots {
  CBstr repository;
  CBstr history;
  CBstr baseline;
};

// The local copy's place of a server path: the deepest root that holds the
// path is replaced by its folder below "<cache folder>\<project folder
// name>", the repository by that folder itself, the history and baseline
// repositories by "hist" and "baseline" (where MakeAttachmentLocalPath
// keeps versions and baselines). Roots compare without regard to case and
// end at a separator. A path below no root comes back unchanged. The rest
// is a server text: one that could leave the folder (a ".." step, a drive
// or stream part) gives E_INVALIDARG and no path.
HRESULT MakeAttachmentCachePath(const CBstr& cacheFolder, const CBstr& projectFolderName, const CacheRoots& roots,
                                const CBstr& path, CBstr& local);
// The same below the link's cache folder, with the roots of its open
// project; without one the path comes back unchanged.
HRESULT MakeAttachmentCachePath(const CRemApiLinkXPtr& link, const CBstr& path, CBstr& local);
