/*
 * Makes a file of a given name inside a fresh private temp folder, either empty or filled from a
 * source file. Both ways go through Create, which first drops the previous copy, so one object
 * holds at most one copy at a time. Failure yields an empty path, and the destructor deletes what
 * is left.
 */
#include "dialogs/attachment_dialog/upload_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/files/temp_files.h"

namespace qv::dialogs {

TUploadCopy::~TUploadCopy() { Remove(); }

int TUploadCopy::Create(const std::string& name) {
  Remove();
  // A name that could lead out of the private folder is refused: the
  // name comes from the user's box or the host.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return -1;
  std::string base = qv::sys::TempFolder();
  if (!base.empty() && base.back() != '/') base += '/';
  std::vector<char> pattern(base.begin(), base.end());
  for (char c : std::string("qvattach.XXXXXX")) pattern.push_back(c);
  pattern.push_back('\0');
  // mkdtemp makes the folder with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) return -1;
  folder_ = pattern.data();
  const std::string file = folder_ + "/" + name;
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    Remove();
    return -1;
  }
  // Set only once the file exists, so the failure path above removes just the folder.
  file_ = file;
  return fd;
}

std::string TUploadCopy::CreateEmpty(const std::string& name) {
  const int fd = Create(name);
  if (fd < 0) return {};
  close(fd);
  return file_;
}

std::string TUploadCopy::CopyFrom(const std::string& source, const std::string& name) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {};
  // The source is already open here, so it stays readable even if Create deletes it as the
  // previous copy.
  const int out = Create(name);
  bool copied = out >= 0;
  std::vector<char> chunk(64 * 1024);
  while (copied) {
    const ssize_t got = read(in, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    // A write may be partial: if 40000 of 65536 bytes go out, the next round sends the remaining
    // 25536.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, chunk.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        copied = false;
        break;
      }
      done += put;
    }
  }
  close(in);
  // A failed close can report a late write error, so it also discards the copy.
  if (out >= 0 && close(out) != 0) copied = false;
  if (!copied) {
    Remove();
    return {};
  }
  return file_;
}

void TUploadCopy::Remove() {
  // The file goes first because rmdir only removes an empty folder.
  if (!file_.empty()) std::remove(file_.c_str());
  if (!folder_.empty()) rmdir(folder_.c_str());
  file_.clear();
  folder_.clear();
}

}  // namespace qv::dialogs
