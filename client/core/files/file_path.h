#pragma once
// Paths of the file-helper library. A path is kept as its root (server
// name or drive) and the normalised text below it, every component
// followed by one backslash.
#include <string>
#include <vector>

namespace NAuxiliary {

// Kind bits of a path.
enum : int {
  kPathRelative = 1,
  kPathRooted = 2,
  kPathDrive = 4,
  kPathServer = 8,
};

// Where a base folder is needed, anything that knows its full text and
// how much of it is the root.
class IAbsoluteFilePath {
 public:
  virtual ~IAbsoluteFilePath() = default;
  virtual std::u16string GetPath() const = 0;
  virtual int GetRootLength() const = 0;
};

class CFilePath {
 public:
  virtual ~CFilePath() = default;

  void Assign(const CFilePath& other) { *this = other; }
  // "\\server" or "X:" for server and drive paths, then "\" when rooted,
  // then the text.
  std::u16string GetPath() const;

  std::u16string server;  // server paths only
  char16_t drive = 0;     // drive paths only
  int kind = kPathRelative;
  int upLevels = 0;  // leading ".." components a relative path keeps
  std::u16string text;
  // Entry k: the length of the last k components of the text.
  std::vector<int> suffixLengths;
};

class CAbsoluteFilePath : public IAbsoluteFilePath {
 public:
  CAbsoluteFilePath() = default;
  explicit CAbsoluteFilePath(const CFilePath& path) { path_.Assign(path); }

  std::u16string GetPath() const override { return path_.GetPath(); }
  // 0 for a relative path; "\\" + server + "\" for a server path; "X:\"
  // for a drive path; else the one leading separator.
  int GetRootLength() const override;

  const CFilePath& Path() const noexcept { return path_; }

 private:
  CFilePath path_;
};

}  // namespace NAuxiliary
