#pragma once
// The visitor filter of a save: a file goes up when the server does not
// list it under its path relative to the client folder, or when the local
// copy differs from the listed one in size or time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/core/files/file_visitor.h"

namespace repository {

class CUploadFileVisitorFilter : public NAuxiliary::IFileVisitorFilter {
 public:
  struct Listed {
    std::int64_t time = 0;
    std::int64_t size = 0;
  };
  // The client folder as a library path text.
  explicit CUploadFileVisitorFilter(std::u16string clientFolder);

  // A later entry of the same name replaces the values.
  void AddListed(const std::u16string& relativeName, Listed listed) { listed_[relativeName] = listed; }

  bool EnterFolder(const NAuxiliary::CFileInfo& folder, NAuxiliary::IHFSExplorerCallback& explorer) override;
  void LeaveFolder(const NAuxiliary::CFileInfo& folder, NAuxiliary::IHFSExplorerCallback& explorer) override;
  bool AcceptFile(const NAuxiliary::CFileInfo& file, NAuxiliary::IHFSExplorerCallback& explorer) override;
  bool AcceptFolder(const NAuxiliary::CFileInfo& folder, NAuxiliary::IHFSExplorerCallback& explorer) override;

 private:
  std::u16string Relative(const NAuxiliary::CFileInfo& item) const;
  bool Accept(const NAuxiliary::CFileInfo& item) const;

  std::u16string clientFolder_;
  std::map<std::u16string, Listed> listed_;  // names compared exactly
  std::vector<std::u16string> folders_;
};

}  // namespace repository
