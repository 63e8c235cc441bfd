/*
 * Keeps a growing path text beside a stack holding the number of characters each push added.
 * SetPath starts both afresh, and TrivialPopd uses those counts to cut the text back.
 */
#include "client/core/files/current_directory.h"

#include "client/core/files/exception.h"

namespace NAuxiliary {

void CCurrentDirectory::SetPath(const IAbsoluteFilePath& base) {
  path_ = base.GetPath();
  pushed_.clear();
  rootLength_ = base.GetRootLength();
}

void CCurrentDirectory::Pushd(std::u16string_view name) {
  if (name.empty() || name == u".\\") {
    // A zero entry is still pushed, so that each Pushd keeps its matching pop.
    pushed_.push_back(0);
    return;
  }
  const std::size_t before = path_.size();
  path_ += name;
  if (path_.back() != u'\\') path_ += u'\\';
  pushed_.push_back(path_.size() - before);
}

void CCurrentDirectory::TrivialPopd(int count) {
  std::size_t sum = 0;
  for (int i = 0; i < count && !pushed_.empty(); ++i) {
    sum += pushed_.back();
    pushed_.pop_back();
  }
  // Popping "a\" from "C:\TEMP\a\" gives sum 2, and the character at index 7 must then be a
  // backslash.
  if (path_.size() < sum + 1 || path_[path_.size() - sum - 1] != u'\\') {
    ThrowServerException("CCurrentDirectory::TrivialPopd", 161, u"The current directory '%s' is invalid (%d)",
                         {path_, DecimalText(static_cast<long long>(sum))});
  }
  path_.resize(path_.size() - sum);
}

}  // namespace NAuxiliary
