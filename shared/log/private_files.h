#pragma once
// Files that may hold what a user would not show others (debug logs,
// traces, recorded requests, cached server files) and the folders they go
// to. Such a file is always new: it is created exclusively, never through a
// symbolic link, readable by its owner only, so that nobody can plant a
// link or a file where it is about to be written.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shared {

// Opens a new file for writing with mode 0600. The name is `base` +
// `extension`; when that exists, `base` + "_2" + `extension` and so on
// (a bounded number of tries). Returns the open descriptor and sets `path`
// to the name used; -1 with errno set on failure (a symbolic link in the
// way fails, it is not followed).
int CreatePrivateFile(const std::string& base, std::string_view extension, std::string& path);

// The same, as a stdio stream opened "wb".
std::FILE* CreatePrivateStream(const std::string& base, std::string_view extension, std::string& path);

// `text` with every character that could change what a file name means
// (separators, "..", control characters, anything outside letters, digits,
// "_", "-" and inner ".") replaced by "_"; never empty.
std::string SafeFileNamePart(std::string_view text);

// Creates the folder (and missing parents) with mode 0700, or accepts it
// when it exists as a real folder (not a symbolic link) that belongs to
// this user and that nobody else may write to. Returns false with `why`
// set otherwise.
bool EnsurePrivateFolder(const std::string& folder, std::string* why = nullptr);

// The same checks without creating anything: true when the folder is
// private to this user as above, or when it (or a folder above it) does
// not exist yet, so that whoever creates it later makes it 0700.
bool PrivateFolderOrMissing(const std::string& folder, std::string* why = nullptr);

// True when the file does not exist or belongs to this user; a file that
// another user owns must not be read as ours.
bool OwnedByThisUser(const std::string& path);

// The folder of this user's state files (`leaf` below $XDG_STATE_HOME when
// that is an absolute path, else below $HOME/.local/state), or of cached
// files ($XDG_CACHE_HOME, else $HOME/.cache). Without a home folder:
// "<temporary folder>/quorvane-<uid>/<leaf>", a folder of this user only.
// The folder is not created.
std::string UserStateFolder(std::string_view leaf);
std::string UserCacheFolder(std::string_view leaf);

}  // namespace qv::shared
