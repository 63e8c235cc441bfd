#pragma once
// The working folder of a folder-tree walk: a text that grows by one
// folder name per Pushd and shrinks back by TrivialPopd.
#include <string>
#include <string_view>
#include <vector>

#include "client/core/files/file_path.h"

namespace NAuxiliary {

class CCurrentDirectory : public IAbsoluteFilePath {
 public:
  std::u16string GetPath() const override { return path_; }
  int GetRootLength() const override { return rootLength_; }

  // The base's text and root length; the stack starts empty.
  void SetPath(const IAbsoluteFilePath& base);
  // Appends the name and a backslash (none when the name ends with one);
  // "" and ".\" leave the text as it is.
  void Pushd(std::u16string_view name);
  // Cuts the last `count` pushes; a stack that does not match the text
  // raises 161 "The current directory '%s' is invalid (%d)".
  void TrivialPopd(int count);
  std::size_t Depth() const noexcept { return pushed_.size(); }

 private:
  std::u16string path_ = u"C:\\TEMP\\";
  std::vector<std::size_t> pushed_;
  int rootLength_ = 3;
};

}  // namespace NAuxiliary
