#pragma once
// The resource folders that hold application areas: "Application Areas"
// (below the resource root, or below the "FLC Resources" folder there),
// "System Application Areas" in it (the template) and "FLCEE Application
// Areas" in that. Reading an id only looks the folder up, so listing or
// reading components never changes the server; the folders are made only
// when an application area is created or the set-up asks for them.
#include <map>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/resources.h"
#include "platform/com/com_ptr.h"

namespace qv::areas {

inline constexpr LONG kResourceRoot = 1;

// The id of the first resource folder whose column matches the value
// (and, when parent is 0 or more, whose parent is that folder); S_FALSE
// and -1 when there is none. Asked of the server directly, not through a
// factory: component lists ask it under their factory's lock.
HRESULT FindResourceFolder(const CRemApiLinkXPtr& link, const CBstr& column, const CBstr& value, LONG parent,
                           LONG& id);
// The resource folder object of an id, through the connection's factory.
HRESULT ResourceFolderOf(const CRemApiLinkXPtr& link, LONG id, CComPtr<INBResourceFolder>& folder);

// The folder ids of the link's project, found on first use and kept in the
// project; -1 while the folder does not exist (or cannot be read).
LONG AreasFolderId(const CRemApiLinkXPtr& link);
LONG SystemFolderId(const CRemApiLinkXPtr& link);
LONG FlceeFolderId(const CRemApiLinkXPtr& link);

// Makes the folders that are missing, in order; the first failure is
// returned. makeFlcee: the FLCEE folder too.
HRESULT EnsureAreaFolders(const CRemApiLinkXPtr& link, bool makeFlcee);

// Folder paths of one pass over many records: each folder is read once,
// from the server directly (see FindResourceFolder), and its path is its
// parent's path, a backslash and its name.
class CFolderPaths {
 public:
  explicit CFolderPaths(const CRemApiLinkXPtr& link) : link_(link) {}
  // The component name of a resource in the folder: the folder's path, a
  // backslash and the name without double quotes, every backslash turned
  // into a colon, trimmed. The template's name stays as it is.
  HRESULT ComponentName(LONG folderId, const CBstr& resourceName, CBstr& name);

 private:
  HRESULT PathOf(LONG folderId, CBstr& path, int depth);
  CRemApiLinkXPtr link_;
  std::map<LONG, CBstr> paths_;
};

}  // namespace qv::areas
