#pragma once
// The folder-tree walk: for each explore filter in turn, the filter's
// folder below the base is searched for its pattern (and, for a recursive
// filter, every sub-folder too), and what is found goes to the visitor,
// each item and folder entry first offered to the visitor filter.
//
// A visitor sees EnterFolder only for folders holding something it is
// given, with the current directory at the folder's parent; items come
// with the current directory at their folder. Each folder is read once.
// Symbolic links are neither followed nor reported, and a filter whose
// folder leaves the base (or passes a link) is passed over, so a walk
// never reaches outside its base and a link loop cannot make it endless.
// Each folder is entered through the one it was listed in, so a folder
// swapped for a link after its listing is passed over too.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "client/core/files/current_directory.h"
#include "client/core/files/explorer.h"
#include "platform/files/descriptor.h"

namespace NAuxiliary {

class CExploreFiles : public CHFSExplorerBase {
 public:
  bool Explore(const IAbsoluteFilePath& root, IFileVisitorFilter& visitorFilter, IFileVisitor& visitor,
               IFileExploreFilterList& filters, const std::atomic<bool>* cancel) override;
  const IAbsoluteFilePath& GetCurrentDirectory() const override { return directory_; }
  int GetCurrentFolder() const override;

 protected:
  // False under option f: a matched folder with nothing in it is not
  // reported.
  virtual bool ReportEmptyFolders() const;
  // False for an empty list.
  virtual bool SetFilterList(IFileExploreFilterList& filters);
  virtual void ExploreAll();
  virtual void ExploreCurrentFolder();

 private:
  struct Entry {
    std::u16string name;
    bool folder = false;
    bool readOnly = false;
    std::uint64_t size = 0;
    std::int64_t time = 0;
  };

  bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
  // The folder item opened below the folder entered last (a filter's
  // folder: below the base), through no link; -1 when it cannot be.
  int OpenFolder(const CFileInfo& folder) const;
  std::vector<Entry> ReadCurrentFolder() const;
  CFileInfo MakeItem(const Entry& entry, unsigned flags) const;
  void EnterFolder(const CFileInfo& folder);
  void LeaveFolder();
  void ReportPending();
  // Offers an item to the visitor filter and, when taken, to the visitor.
  void Offer(const CFileInfo& item);

  CCurrentDirectory directory_;
  IFileVisitorFilter* visitorFilter_ = nullptr;
  IFileVisitor* visitor_ = nullptr;
  IFileExploreFilterList* filters_ = nullptr;
  const IFileExploreFilter* current_ = nullptr;
  int currentIndex_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
  std::vector<CFileInfo> pending_;
  // The folders of pending_, each held open while it is entered.
  std::vector<std::unique_ptr<qv::sys::Descriptor>> open_;
  // How many of open_ the current directory is in: it follows every push
  // and pop of the current directory.
  std::size_t depth_ = 0;
  std::size_t reported_ = 0;
  long visited_ = 0;
  unsigned findFlags_ = 0;
  int allNamesDepth_ = 0;
};

}  // namespace NAuxiliary
