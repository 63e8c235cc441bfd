#pragma once
// The folder nodes of one kind of folder tree of a project, by folder id.
// Has its own lock, taken inside the project store's lock or alone.
//
// The tree's nodes share one more lock, the tree lock: re-entrant, taken
// before the registry's own (a node that reads or changes its state, or
// files children under other nodes, holds it); neither is held across a
// server request.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/unknown.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

// What the code of a kind of tree keeps per project beside its nodes (the
// field names its nodes read once per project, for instance).
class CHierarchyTreeData {
 public:
  virtual ~CHierarchyTreeData() = default;
};

class CBaseHierarchyTreeManager {
 public:
  // Keeps the first node given for an id; 5010 once the registry closed.
  HRESULT AddNode(LONG folderId, IUnknown* node);
  // Folder ids in decimal separated by ","; an empty piece is id 0.
  HRESULT RemoveNodes(const CBstr& folderIds);
  // Drops every node and the tree's data, and closes the registry (its
  // project shut down): a node or manager still held by a caller may
  // register nothing more, which would keep a node of a project gone.
  // They are released after the lock is let go.
  void RemoveAllNodes();
  bool Contains(LONG folderId) const;
  // The node of the id, with a new reference; null when absent.
  CComPtr<IUnknown> Node(LONG folderId) const;

  // The lock the tree's nodes share (see above).
  qv::locks::CriticalSection& TreeLock() { return treeLock_; }
  // The tree's own data: made by make on the first call (under the
  // registry's lock, so make must call nothing), the same object after;
  // null with error 5010 once the registry closed.
  std::shared_ptr<CHierarchyTreeData> TreeData(const std::function<std::shared_ptr<CHierarchyTreeData>()>& make);

 private:
  qv::locks::CriticalSection treeLock_{qv::locks::Rank::kSubjectTreeWalk, "entity folder tree"};
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kFolderTree, "folder tree manager"};
  std::map<LONG, CComPtr<IUnknown>> nodes_;
  std::shared_ptr<CHierarchyTreeData> data_;
  bool closed_ = false;
};
