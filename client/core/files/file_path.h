#pragma once
// Paths of the file-helper library. A path is kept as its root (server
// name or drive) and the normalised text below it, every component
// followed by one backslash.
#include <string>
#include <string_view>
#include <vector>

namespace NAuxiliary {

// Kind bits of a path.
enum : int {
  kPathRelative = 1,
  kPathRooted = 2,
  kPathDrive = 4,
  kPathServer = 8,
};

// The kind from the first characters: "\\" server, "\" rooted, "X:\"
// drive and rooted, "X:" drive and relative, else relative.
int GetPathKind(std::u16string_view text);

// The server name of a text that starts with "\\" at `position`, with the
// share joined to it ("\\srv\share" gives "srv\share"); the position moves
// past what was read. A missing, ".", ".." or separator-led part raises
// 161 "The path '%s' is invalid".
std::u16string GetPathServer(std::u16string_view text, std::size_t& position);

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

  virtual void Assign(const CFilePath& other) { *this = other; }
  // Parses and normalises: "." steps dropped, ".." removes the component
  // before it, climbs (up-levels) only in a relative path, and is dropped
  // at the root of an absolute one.
  virtual void Set(std::u16string_view text);
  // "\\server" or "X:" for server and drive paths, then "\" when rooted,
  // then the text.
  std::u16string GetPath() const;
  // Whether `inner` lies inside this path; its part below this path.
  bool MakeRelative(const CFilePath& inner, std::u16string& remainder) const;
  int ComponentCount() const { return static_cast<int>(suffixLengths.empty() ? 0 : suffixLengths.size() - 1); }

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
  // The path as it stands (for callers that built it themselves).
  explicit CAbsoluteFilePath(const CFilePath& path) { path_.Assign(path); }
  // Parsed and checked as Set does.
  explicit CAbsoluteFilePath(std::u16string_view text) { Set(text); }
  explicit CAbsoluteFilePath(const IAbsoluteFilePath& other);

  std::u16string GetPath() const override { return path_.GetPath(); }
  // 0 for a relative path; "\\" + server + "\" for a server path; "X:\"
  // for a drive path; else the one leading separator.
  int GetRootLength() const override;

  // As CFilePath's, but only a server or drive path is taken: anything
  // else raises 161 and leaves the path as it was.
  void Set(std::u16string_view text);
  void Assign(const CFilePath& other);

  const CFilePath& Path() const noexcept { return path_; }

 private:
  CFilePath path_;
};

}  // namespace NAuxiliary
