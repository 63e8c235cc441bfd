#pragma once
// Extracts a whole zip archive below a local folder and puts the entries'
// times back on files and folders. Every entry name must be a relative
// path below the folder (no root, drive, stream, parent step or control
// character) and no entry may be a link: the archive is checked before
// anything is written, and nothing is written through a link that is
// already there. Entry names are read as entry_names.h says, and every
// local call uses the name so read. Failures are thrown: bare numbers for
// the run-time and zip library results, CServerException for a refused
// entry.
#include <string>
#include <vector>

namespace NAuxiliary {

class CUnzipper {
 public:
  // The target folder as a library path text.
  explicit CUnzipper(std::u16string target);

  void Extract(const std::u16string& archivePath);

  static int UnzipErrorToErrno(int result);

 private:
  std::u16string target_;
  std::vector<char> buffer_;
};

}  // namespace NAuxiliary
