#pragma once
// Stands in for another program that swaps a folder of a walk for a link
// to a folder outside, at a chosen moment of the walk: just before the
// walk enters the folder, or just before a file in it is handed over.
// The swap happens on the walk's own thread, so the moment is exact.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "client/core/files/file_visitor.h"

namespace files_test {

class FolderSwapper : public NAuxiliary::IFileVisitorFilter {
 public:
  enum class Moment { kBeforeEntering, kBeforeAFileInIt };

  // Swaps base/name for a link to target, keeping the folder as
  // base/name.moved.
  FolderSwapper(std::string base, std::string name, std::string target, Moment moment)
      : folder_(base + "/" + name), name_(std::move(name)), target_(std::move(target)), moment_(moment) {}
  ~FolderSwapper() override { Restore(); }

  bool EnterFolder(const NAuxiliary::CFileInfo& folder, NAuxiliary::IHFSExplorerCallback&) override {
    if (moment_ == Moment::kBeforeEntering && folder.name == std::u16string(name_.begin(), name_.end())) Swap();
    return true;
  }
  void LeaveFolder(const NAuxiliary::CFileInfo&, NAuxiliary::IHFSExplorerCallback&) override {}
  bool AcceptFile(const NAuxiliary::CFileInfo&, NAuxiliary::IHFSExplorerCallback& explorer) override {
    const std::u16string at = explorer.GetCurrentDirectory().GetPath();
    const std::u16string inside = u"\\" + std::u16string(name_.begin(), name_.end()) + u"\\";
    if (moment_ == Moment::kBeforeAFileInIt && at.size() >= inside.size() &&
        at.compare(at.size() - inside.size(), inside.size(), inside) == 0) {
      Swap();
    }
    return true;
  }
  bool AcceptFolder(const NAuxiliary::CFileInfo&, NAuxiliary::IHFSExplorerCallback&) override { return true; }

  bool Swapped() const { return swapped_; }
  // The folder back in its place.
  void Restore() {
    if (!swapped_) return;
    ::unlink(folder_.c_str());
    std::rename((folder_ + ".moved").c_str(), folder_.c_str());
    swapped_ = false;
  }

 private:
  void Swap() {
    if (swapped_) return;
    swapped_ = std::rename(folder_.c_str(), (folder_ + ".moved").c_str()) == 0 &&
               ::symlink(target_.c_str(), folder_.c_str()) == 0;
  }

  std::string folder_;
  std::string name_;
  std::string target_;
  Moment moment_;
  bool swapped_ = false;
};

}  // namespace files_test
