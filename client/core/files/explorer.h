#pragma once
// Explorers walk a folder tree under a root with a list of explore filters
// and report what they find to a visitor. The walk itself belongs to the
// explorer class that the repository code supplies (CExploreFiles).
#include <atomic>

#include "client/core/files/explore_filter.h"
#include "client/core/files/file_path.h"
#include "client/core/files/file_visitor.h"

namespace NAuxiliary {

class IHFSExplorer {
 public:
  virtual ~IHFSExplorer() = default;
  // Walks the root with the filters; the walk stops as soon as *cancel
  // turns true (none: never). False when there is nothing to walk.
  virtual bool Explore(const IAbsoluteFilePath& root, IFileVisitorFilter& visitorFilter, IFileVisitor& visitor,
                       IFileExploreFilterList& filters, const std::atomic<bool>* cancel) = 0;
  // What the visitors added up through the callback in the last walk.
  virtual long GetResult() const = 0;
};

class CHFSExplorerBase : public IHFSExplorer, public IHFSExplorerCallback {
 public:
  long GetResult() const override { return result_; }
  void AddToResult(long count) override { result_ += count; }
  void SetAcceptAll() override { acceptAllDepth_ = 1; }

 protected:
  long result_ = 0;
  // While above 0 the visitor filter is not asked.
  int acceptAllDepth_ = 0;
};

class CExploreFiles;

// One walk with a fresh explorer and no way to cancel it; the result of
// the walk.
template <class Explorer = CExploreFiles>
long ExploreFiles(const IAbsoluteFilePath& root, IFileVisitorFilter& visitorFilter, IFileVisitor& visitor,
                  IFileExploreFilterList& filters) {
  Explorer explorer;
  explorer.Explore(root, visitorFilter, visitor, filters, nullptr);
  return explorer.GetResult();
}

}  // namespace NAuxiliary
