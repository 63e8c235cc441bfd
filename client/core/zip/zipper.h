#pragma once
// Writes what a folder-tree walk delivers (through CFV_BuildForest) into a
// zip archive the caller opened, under the names the transfer filters
// give. Entry names use '/' and UTF-8; entry times are the files' UTC
// last-write times. Failures are thrown as bare numbers (run-time error
// numbers, or the zip library's results mapped by ZipErrorToErrno) for the
// caller's error context.
#include <string>
#include <vector>

#include <zip.h>

#include "client/core/files/file_visitor.h"
#include "client/core/files/zip_file_list.h"

namespace NAuxiliary {

class CZipper : public IHFSConstruct {
 public:
  // The base is the walk's base folder (a library path text).
  CZipper(std::u16string base, const CZipFileList& names, zipFile archive);

  void PushFolder(const CFileInfo& folder) override;
  void PopFolder() override;
  // A folder gives an entry ending with '/'; a file its data. A file that
  // cannot be read fails the archive: an empty entry would replace the
  // server's copy with nothing.
  void AddItem(const CFileInfo& item) override;
  // A file is opened by its name in the folder given (when there is one),
  // never through a link another program put in its path since.
  void AddItemIn(const CFileInfo& item, int folder) override;

  bool IsEmpty() const noexcept { return empty_; }

  static int ZipErrorToErrno(int result);

 private:
  std::u16string base_;
  const CZipFileList* names_;
  zipFile archive_;
  std::vector<std::u16string> folders_;
  bool empty_ = true;
  std::vector<char> buffer_;
};

}  // namespace NAuxiliary
