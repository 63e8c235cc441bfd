#pragma once
// What a folder-tree walk hands to its visitors: the items it finds, the
// explorer as seen from a visitor, and the visitor interfaces.
#include <cstdint>
#include <string>

#include "client/core/files/file_path.h"

namespace NAuxiliary {

// Item flags.
enum : unsigned {
  kItemFolder = 0x01,
  kItemReadOnly = 0x02,
  kItemMatched = 0x04,
  kItemMarked = 0x08,
  kItemFilterFolder = 0x20,
  kItemMarkedFile = 0x40,
};

// One file or folder found by a walk.
struct CFileInfo {
  std::u16string name;
  std::uint32_t sizeLow = 0;
  std::uint32_t sizeHigh = 0;
  std::int64_t time = 0;  // seconds since 1970 of the last write
  unsigned flags = 0;
  std::int32_t errorCode = 0;  // an HRESULT
  std::u16string errorText;
  int level = 0;  // the index of the filter whose walk found the item
};

class IHFSExplorerCallback {
 public:
  virtual ~IHFSExplorerCallback() = default;
  virtual const IAbsoluteFilePath& GetCurrentDirectory() const = 0;
  virtual void AddToResult(long count) = 0;
  // Stops asking the visitor filter below the folder being entered.
  virtual void SetAcceptAll() = 0;
  // The folder the current directory names, as the walk holds it open; -1
  // when the walk holds none. Reaching an item by name through it, not by
  // the current directory's path, cannot lead through a link another
  // program put in the path since the walk entered the folder.
  virtual int GetCurrentFolder() const { return -1; }
};

// Visitors see the walk; only files and folders must be handled.
class IFileVisitor {
 public:
  virtual ~IFileVisitor() = default;
  virtual void Begin(IHFSExplorerCallback& /*explorer*/) {}
  virtual void End(IHFSExplorerCallback& /*explorer*/) {}
  virtual void EnterFolder(const CFileInfo& /*folder*/, IHFSExplorerCallback& /*explorer*/) {}
  virtual void LeaveFolder(const CFileInfo& /*folder*/, IHFSExplorerCallback& /*explorer*/) {}
  virtual void VisitFile(const CFileInfo& file, IHFSExplorerCallback& explorer) = 0;
  virtual void VisitFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) = 0;
  virtual void VisitError(const CFileInfo& /*item*/, IHFSExplorerCallback& /*explorer*/) {}
};

// Asked before a folder is entered and before an item is given to the
// visitor.
class IFileVisitorFilter {
 public:
  virtual ~IFileVisitorFilter() = default;
  virtual bool EnterFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) = 0;
  virtual void LeaveFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) = 0;
  virtual bool AcceptFile(const CFileInfo& file, IHFSExplorerCallback& explorer) = 0;
  virtual bool AcceptFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) = 0;
};

// A target that builds a tree of the items: folders are pushed and popped
// around what they hold.
class IHFSConstruct {
 public:
  virtual ~IHFSConstruct() = default;
  virtual void PushFolder(const CFileInfo& folder) = 0;
  virtual void PopFolder() = 0;
  virtual void AddItem(const CFileInfo& item) = 0;
  // The item as found in the open folder given (-1: none, as AddItem).
  virtual void AddItemIn(const CFileInfo& item, int /*folder*/) { AddItem(item); }
};

// Builds a tree from a walk: entered folders are pushed, left ones popped,
// and every file, reported folder and error becomes an item.
class CFV_BuildForest : public IFileVisitor {
 public:
  explicit CFV_BuildForest(IHFSConstruct& target) : target_(&target) {}

  void EnterFolder(const CFileInfo& folder, IHFSExplorerCallback&) override { target_->PushFolder(folder); }
  void LeaveFolder(const CFileInfo&, IHFSExplorerCallback&) override { target_->PopFolder(); }
  void VisitFile(const CFileInfo& file, IHFSExplorerCallback& explorer) override {
    target_->AddItemIn(file, explorer.GetCurrentFolder());
  }
  void VisitFolder(const CFileInfo& folder, IHFSExplorerCallback&) override { target_->AddItem(folder); }
  void VisitError(const CFileInfo& item, IHFSExplorerCallback&) override { target_->AddItem(item); }

 private:
  IHFSConstruct* target_;
};

}  // namespace NAuxiliary
