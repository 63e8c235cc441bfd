#pragma once
// The folder nodes of one kind of folder tree of a project, by folder id.
// Has its own lock, taken inside the project store's lock or alone.
#include <map>
#include <mutex>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

class CBaseHierarchyTreeManager {
 public:
  // Keeps the first node given for an id.
  HRESULT AddNode(LONG folderId, IUnknown* node);
  // Folder ids in decimal separated by ","; an empty piece is id 0.
  HRESULT RemoveNodes(const CBstr& folderIds);
  bool Contains(LONG folderId) const;
  // The node of the id, with a new reference; null when absent.
  CComPtr<IUnknown> Node(LONG folderId) const;

 private:
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kFolderTree, "folder tree manager"};
  std::map<LONG, CComPtr<IUnknown>> nodes_;
};
