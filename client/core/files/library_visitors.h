#pragma once
// The library's own visitor filter and visitors, and the local delete
// that uses them.
#include <string_view>

#include "client/core/files/explore_filter.h"
#include "client/core/files/file_visitor.h"

namespace NAuxiliary {

// Enters every folder and accepts every item; one instance serves all.
class CFVFAlwaysOK : public IFileVisitorFilter {
 public:
  static CFVFAlwaysOK& Instance();

  bool EnterFolder(const CFileInfo&, IHFSExplorerCallback&) override { return true; }
  void LeaveFolder(const CFileInfo&, IHFSExplorerCallback&) override {}
  bool AcceptFile(const CFileInfo&, IHFSExplorerCallback&) override { return true; }
  bool AcceptFolder(const CFileInfo&, IHFSExplorerCallback&) override { return true; }
};

// Deletes what it is given: files at once, folders when they are left
// (so only once emptied) or when reported empty. A missing item counts as
// done and other failures are passed over. The walk's own base is never
// removed, and a name that would reach outside the current folder or
// through a link is left alone.
class CFV_DeleteFiles : public IFileVisitor {
 public:
  void VisitFile(const CFileInfo& file, IHFSExplorerCallback& explorer) override;
  void VisitFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) override;
  void LeaveFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) override;
};

// Deletes what the filter text selects below the base; the number of
// items the visitors counted.
long DeleteFiles(const IAbsoluteFilePath& base, std::u16string_view filterText);

}  // namespace NAuxiliary
