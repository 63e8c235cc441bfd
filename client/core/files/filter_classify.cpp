// Where explore filters stand against a base folder, and the lists built
// from a filter text. A filter's folder must lie inside the base: that is
// what keeps a walk (and a delete through it) below the folder the caller
// meant.
#include "client/core/files/exception.h"
#include "client/core/files/explore_filter.h"
#include "client/core/files/filter_parser.h"
#include "client/core/files/local_files.h"

namespace NAuxiliary {
namespace {

bool HasWildcard(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

}  // namespace

// Fills in an empty name, then rewrites path_ as the part below the base, or ".\" for the base
// itself. Name and flags may have changed even when the result is false.
bool CFileExploreFilter::CheckInside(const IAbsoluteFilePath& base, int kind, bool clientSide) {
  if (name_.empty()) {
    name_ = u"*.*";
    flags_ |= kFilterWildcard | kFilterRecursive;
    if (path_ == u".\\") flags_ |= kFilterWholeBase;
  }
  const CAbsoluteFilePath root(base);
  CFilePath folder;
  folder.Set(path_);
  std::u16string remainder;
  if (!root.Path().MakeRelative(folder, remainder)) {
    if (kind == 3 || HasWildcard(name_) || !clientSide) return false;
    // On the client a plain name may itself lead back to the base: for base "C:\a\b" the folder of
    // "..\b" lies outside, but "..\b\" is the base, so the filter becomes "*.*" there.
    CFilePath named;
    named.Set(path_ + name_ + u"\\");
    if (named.kind == kPathRooted) named.kind = kPathRelative;
    if (!root.Path().MakeRelative(named, remainder)) return false;
    name_ = u"*.*";
    flags_ |= kFilterWildcard | kFilterRecursive;
  }
  path_ = remainder.empty() ? std::u16string(u".\\") : remainder;
  return true;
}

bool CFileExploreFilter::Classify(const IAbsoluteFilePath& base, int& kind) {
  const int folderKind = GetFileKind(base, path_);
  if (folderKind == kFileMissing) {
    kind = 0;
  } else if (folderKind != kFileFolder) {
    kind = 1;
  } else if (name_.empty() || HasWildcard(name_)) {
    kind = 2;
  } else {
    const int nameKind = GetFileKind(AppendToBase(base, path_) + name_ + u"\\");
    if (nameKind == kFileMissing) {
      kind = 4;
    } else if (nameKind == kFileFolder) {
      kind = 2;
      // With the name moved into the path, CheckInside fills in "*.*" and recursion, so "docs"
      // turns into "*.*" below "docs\".
      path_ += name_ + u"\\";
      name_.clear();
    } else {
      kind = 3;
    }
  }
  return CheckInside(base, kind, true);
}

bool CFileExploreFilter::CheckServerSide(const IAbsoluteFilePath& base) {
  if (name_ == u"." || name_ == u"..") {
    // As part of the path these steps go through the containment check; left as a name, ".." would
    // not be looked at.
    path_ += name_ + u"\\";
    name_.clear();
  }
  return CheckInside(base, 0, false);
}

void CFileExploreFilterList::Add(CFileExploreFilter filter) {
  // Excludes without a pattern of their own go to the base patterns listed before them: "*.txt, -x
  // *.bak" leaves one filter, "*.txt" with that exclude.
  if ((filter.GetFlags() & kFilterWholeBase) && !filter.GetExcludes().empty() && !filters_.empty()) {
    for (CFileExploreFilter& listed : filters_) {
      if (listed.GetPath() == u".\\" && HasWildcard(listed.GetName())) listed.AddExcludes(filter.GetExcludes());
    }
    return;
  }
  filter.SetFlags(filter.GetFlags() & ~kFilterWholeBase);
  filters_.push_back(std::move(filter));
}

CFileExploreFilterList::CFileExploreFilterList(std::u16string_view text, const IAbsoluteFilePath& base) {
  std::size_t position = 0;
  while (position < text.size()) {
    CFileExploreFilter filter;
    position = CFilterParser::ParseFilter(text, position, filter);
    int kind = 0;
    if (!filter.Classify(base, kind)) {
      ThrowServerException("CFileExploreFilter::CFileExploreFilterList", E_INVALIDARG,
                           u"The filter '%s' is not valid given the base path '%s'",
                           {filter.GetText(), base.GetPath()});
    }
    // Filters whose folder is missing or is no folder are dropped without an error. A missing name
    // stays only in a recursive filter, as it may turn up deeper down.
    if (kind == 2 || kind == 3 || (kind == 4 && (filter.GetFlags() & kFilterRecursive))) Add(std::move(filter));
  }
}

}  // namespace NAuxiliary
