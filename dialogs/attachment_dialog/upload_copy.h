#pragma once
// The file an upload sends under the attachment's name when the user's
// file has another name, or the empty file of a new attachment. It lies in
// a folder of its own below the temporary folder, made for this dialog
// alone (owner-only), and the file is created there exclusively
// (owner-only), so no other user of the machine can put a file of that
// name in its place or read it meanwhile. Folder and file are deleted when
// the object goes, which is after the transfer.
#include <string>

namespace qv::dialogs {

class TUploadCopy {
 public:
  TUploadCopy() = default;
  ~TUploadCopy();
  TUploadCopy(const TUploadCopy&) = delete;
  TUploadCopy& operator=(const TUploadCopy&) = delete;

  // A new empty file named `name`; its full path, or empty on failure.
  std::string CreateEmpty(const std::string& name);
  // `source`'s content in a new file named `name`; its full path, or empty
  // on failure (nothing is left behind then).
  std::string CopyFrom(const std::string& source, const std::string& name);
  // Deletes what was made; safe to call again.
  void Remove();

  const std::string& Path() const { return file_; }

 private:
  // The file opened exclusively in the private folder; -1 on failure.
  int Create(const std::string& name);

  std::string folder_;
  std::string file_;
};

}  // namespace qv::dialogs
