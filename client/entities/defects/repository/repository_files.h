#pragma once
// Local file steps of the repository's transfers: the temporary file of
// one transfer, and the native form of a client folder.
#include <string>

namespace repository {

// A new temporary file ("QvZ" prefix), removed when this goes, whatever
// the transfer's outcome. Raises the system error when none can be made.
class CTempTransferFile {
 public:
  CTempTransferFile();
  ~CTempTransferFile();
  CTempTransferFile(const CTempTransferFile&) = delete;
  CTempTransferFile& operator=(const CTempTransferFile&) = delete;
  const std::u16string& Path() const { return path_; }  // native
  std::string NativePath() const;

 private:
  std::u16string path_;
};

// The client folder as a native path; a folder that is not a plain
// absolute folder raises E_INVALIDARG under `source`.
std::string NativeClientFolder(const std::u16string& clientPath, std::string_view source);

// The client folder as the file helpers read it: a folder rooted without
// a drive (as the cache folder is written) gets the drive that stands for
// the file-system root.
std::u16string ClientFolderText(const std::u16string& clientPath);

}  // namespace repository
