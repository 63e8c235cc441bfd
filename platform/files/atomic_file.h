#pragma once
// Replacing a file's contents so that a reader, or the file system after a
// crash, sees either the old contents or all of the new ones.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace qv::sys {

// Writes `contents` to a new file beside `path`, flushes it to the disk,
// renames it over `path` and flushes the folder entry. The new file gets
// `mode` when given, else 0666 less the umask. *written (when given)
// describes the new file as it was renamed into place. False, with the
// file left as it was and no temporary file left behind, when any step
// fails.
bool WriteFileAtomically(const std::string& path, std::string_view contents, std::optional<mode_t> mode,
                         struct stat* written = nullptr);

// A new file beside `path` that takes the place of `path` whole when
// committed, so that a reader of `path` (another process of the same user
// among them) sees the old file or all of the new one, never a
// half-written one; a link at `path` is replaced, not followed. Removed
// again when it goes uncommitted.
class ReplacementFile {
 public:
  // The new file gets `mode` less the umask; Fd() < 0 (and Error() the
  // errno) when it cannot be made.
  ReplacementFile(std::string path, mode_t mode);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  int Fd() const { return fd_; }
  int Error() const { return error_; }
  // Flushes and closes the new file and renames it over the path: 0, or
  // the errno of the step that failed (the path then left as it was).
  int Commit();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Copies the file `from` to a new file beside `to` (`mode` less the umask),
// flushes it and renames it over `to`: a reader of `to`, another process
// of the same user among them, sees the old file or the whole copy, never
// a half-written one. A link at `to` is replaced, not followed. 0, or the
// errno of the step that failed, with `to` left as it was and no
// temporary file left behind.
int CopyFileAtomically(const std::string& from, const std::string& to, mode_t mode);

}  // namespace qv::sys
