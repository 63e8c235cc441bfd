#include "shared/log/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/environment.h"
#include "platform/files/temp_files.h"

namespace qv::shared {
namespace {

constexpr int kNameTries = 1000;

bool IsSafeNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

std::string Describe(const std::string& folder, const char* what) { return "\"" + folder + "\" " + what; }

bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

std::string AbsoluteVariable(const char* name) {
  const auto value = qv::sys::GetEnv(name);
  return value && !value->empty() && (*value)[0] == '/' ? *value : std::string();
}

std::string UserFolder(const char* variable, const char* homeRelative, std::string_view leaf) {
  std::string base = AbsoluteVariable(variable);
  if (base.empty()) {
    const std::string home = AbsoluteVariable("HOME");
    if (!home.empty()) base = home + homeRelative;
  }
  if (base.empty()) {
    // No home: a folder of this user's own beside the other users' ones;
    // EnsurePrivateFolder refuses it when someone else got there first.
    std::string temp = qv::sys::TempFolder();
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    base = temp + "/quorvane-" + std::to_string(::geteuid());
  } else {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    base += "/quorvane";
  }
  return leaf.empty() ? base : base + "/" + std::string(leaf);
}

}  // namespace

int CreatePrivateFile(const std::string& base, std::string_view extension, std::string& path) {
  for (int n = 1; n <= kNameTries; ++n) {
    const std::string name = n == 1 ? base + std::string(extension)
                                    : base + "_" + std::to_string(n) + std::string(extension);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

std::FILE* CreatePrivateStream(const std::string& base, std::string_view extension, std::string& path) {
  std::string name;
  const int fd = CreatePrivateFile(base, extension, name);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = error;
    return nullptr;
  }
  path = name;
  return file;
}

std::string SafeFileNamePart(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(IsSafeNameChar(c) && !(c == '.' && out.empty()) ? c : '_');
  if (out.empty()) out = "_";
  return out;
}

static bool CheckFolder(const std::string& folder, bool create, std::string* why) {
  if (folder.empty()) return Fail(why, "no folder given");
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const uid_t me = ::geteuid();
  // Each folder on the way is created 0700 when missing. Below a folder
  // that others may write to, a folder is only trusted when it is a real
  // folder of this user (or of the system) and the parent is sticky, so
  // that nobody can have swapped it for theirs.
  bool parentShared = false;
  bool parentSticky = false;
  for (std::size_t pos = path[0] == '/' ? 1 : 0; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    if (pos == 0) continue;
    const std::string part = path.substr(0, pos);
    const bool last = pos == path.size();
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) {
      if (errno != ENOENT) return Fail(why, Describe(part, std::strerror(errno)));
      if (!create) return true;
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Fail(why, Describe(part, std::strerror(errno)));
      if (::lstat(part.c_str(), &st) != 0) return Fail(why, Describe(part, std::strerror(errno)));
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && (last || parentShared)) return Fail(why, Describe(part, "is a symbolic link"));
    if (link && ::stat(part.c_str(), &st) != 0) return Fail(why, Describe(part, std::strerror(errno)));
    if (!S_ISDIR(st.st_mode)) return Fail(why, Describe(part, "is not a folder"));
    if (parentShared && (!parentSticky || (st.st_uid != me && st.st_uid != 0)))
      return Fail(why, Describe(part, "lies in a folder that other users may change"));
    if (last) {
      if (st.st_uid != me) return Fail(why, Describe(part, "belongs to another user"));
      if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Fail(why, Describe(part, "may be written by other users"));
    }
    // A group folder of this user's own (user private groups) counts as
    // this user's.
    parentShared = (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_uid != me);
    parentSticky = (st.st_mode & S_ISVTX) != 0;
  }
  return true;
}

bool EnsurePrivateFolder(const std::string& folder, std::string* why) { return CheckFolder(folder, true, why); }

bool PrivateFolderOrMissing(const std::string& folder, std::string* why) { return CheckFolder(folder, false, why); }

bool OwnedByThisUser(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return st.st_uid == ::geteuid();
}

std::string UserStateFolder(std::string_view leaf) { return UserFolder("XDG_STATE_HOME", "/.local/state", leaf); }

std::string UserCacheFolder(std::string_view leaf) { return UserFolder("XDG_CACHE_HOME", "/.cache", leaf); }

}  // namespace qv::shared
