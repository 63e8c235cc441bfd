#pragma once
// A folder of its own under the temporary folder that only this user can
// enter (mode 0700), removed with whatever is in it when the object goes:
// for files that hold the project's data on their way from the server.
#include <string>

namespace qv::sys {

class PrivateFolder {
 public:
  PrivateFolder() = default;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  // Makes the folder once; false (last error set) when it cannot.
  bool Create();
  // The folder's path without a trailing separator; empty before Create.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qv::sys
