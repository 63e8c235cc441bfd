/*
 * Walks the folder tree below a base once per filter and hands what it finds to a visitor.
 * ExploreAll starts each filter's folder with EnterFolder, which pushes it, calls
 * ExploreCurrentFolder and pops it in LeaveFolder; ExploreCurrentFolder offers items and enters
 * sub-folders in turn. The pending folders, their open descriptors and the current directory grow
 * and shrink together, except while ReportPending replays names. The visitor hears of a folder
 * only when ReportPending catches up, just before something in it is reported. A cancelled walk
 * still unwinds through LeaveFolder.
 */
#include "client/core/files/explore_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "client/core/files/local_files.h"
#include "client/core/files/match_pattern.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace NAuxiliary {
namespace {

// Local names keep the bytes the file system gave them (see ReadCurrentFolder).
std::string Native(std::u16string_view path) { return qv::sys::ToNativePath(qv::text::Utf16ToFileName(path)); }

// These two take every name, even one without a dot, and do not ask MatchPattern.
bool MatchesAll(std::u16string_view pattern) { return pattern == u"*" || pattern == u"*.*"; }

bool Matches(std::u16string_view pattern, std::u16string_view name) {
  return MatchesAll(pattern) || MatchPattern(pattern, name);
}

// Example: 5368709120 bytes (0x140000000) gives sizeHigh 1 and sizeLow 0x40000000.
void SetSize(CFileInfo& item, std::uint64_t size) {
  item.sizeLow = static_cast<std::uint32_t>(size);
  item.sizeHigh = static_cast<std::uint32_t>(size >> 32);
}

}  // namespace

bool CExploreFiles::SetFilterList(IFileExploreFilterList& filters) {
  filters_ = &filters;
  return filters.GetCount() > 0;
}

bool CExploreFiles::ReportEmptyFolders() const { return !current_ || !(current_->GetFlags() & kFilterNoEmpty); }

bool CExploreFiles::Explore(const IAbsoluteFilePath& root, IFileVisitorFilter& visitorFilter, IFileVisitor& visitor,
                            IFileExploreFilterList& filters, const std::atomic<bool>* cancel) {
  // An empty list returns before Begin, so the visitor then gets neither Begin nor End.
  if (!SetFilterList(filters)) return false;
  directory_.SetPath(root);
  visitorFilter_ = &visitorFilter;
  visitor_ = &visitor;
  cancel_ = cancel;
  pending_.clear();
  open_.clear();
  depth_ = 0;
  reported_ = 0;
  visited_ = 0;
  result_ = 0;
  acceptAllDepth_ = 0;
  visitor.Begin(*this);
  ExploreAll();
  visitor.End(*this);
  return true;
}

void CExploreFiles::ExploreAll() {
  const std::string base = Native(directory_.GetPath());
  for (int i = 0; i < filters_->GetCount() && !Cancelled(); ++i) {
    current_ = &filters_->GetItem(i);
    currentIndex_ = i;
    allNamesDepth_ = 0;
    const std::u16string& path = current_->GetPath();
    // The filter's folder must be a real folder below the base, reached
    // through no link.
    std::string joined;
    if (qv::sys::JoinBelow(base, path, joined) != qv::sys::PathRefusal::kNone) continue;
    if (GetFileKind(directory_, path) != kFileFolder) continue;
    findFlags_ = 0;
    if (current_->GetFlags() & kFilterMark) findFlags_ |= kItemMarked;
    if (current_->GetFlags() & kFilterMarkFiles) findFlags_ |= kItemMarkedFile;
    CFileInfo start;
    start.name = path;
    start.level = i;
    start.flags = kItemFilterFolder | findFlags_ | kItemFolder;
    const std::u16string full = AppendToBase(directory_, path);
    if (full.size() > static_cast<std::size_t>(directory_.GetRootLength()) && path != u".\\") {
      // Trailing slashes are removed, as lstat would otherwise follow a link named before the
      // slash.
      std::string native = Native(full);
      while (native.size() > 1 && native.back() == '/') native.pop_back();
      struct stat info {};
      if (::lstat(native.c_str(), &info) == 0) start.time = static_cast<std::int64_t>(info.st_mtime);
    }
    EnterFolder(start);
  }
  current_ = nullptr;
}

// During ReportPending depth_ can be below the number of open folders, so the descriptor returned
// belongs to the folder the current directory names; at the base itself the result is -1.
int CExploreFiles::GetCurrentFolder() const { return depth_ > 0 && depth_ <= open_.size() ? open_[depth_ - 1]->get() : -1; }

int CExploreFiles::OpenFolder(const CFileInfo& folder) const {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  // The search starts at the folder entered last, so OpenFolder must run before the new folder
  // joins open_.
  if (!open_.empty()) return ::openat(open_.back()->get(), qv::text::Utf16ToFileName(folder.name).c_str(), kFlags);
  // A filter's folder: the base as the caller named it, then each part of
  // the filter's folder below it, none of them a link.
  std::string base = Native(directory_.GetPath());
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The base alone may be a link, so O_NOFOLLOW is dropped for it.
  int fd = ::open(base.c_str(), (kFlags & ~O_NOFOLLOW));
  std::u16string_view rest(folder.name);
  while (fd >= 0 && !rest.empty()) {
    // One part per turn, since O_NOFOLLOW covers just the last part of a path. For "a\b\" this
    // opens a, then b below it; ".\" keeps the base's own descriptor, and ".." sets -1, which ends
    // the loop.
    const std::size_t end = std::min(rest.find(u'\\'), rest.size());
    const std::u16string_view part = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (part.empty() || part == u".") continue;
    const int below = part == u".." ? -1 : ::openat(fd, qv::text::Utf16ToFileName(part).c_str(), kFlags);
    ::close(fd);
    fd = below;
  }
  return fd;
}

std::vector<CExploreFiles::Entry> CExploreFiles::ReadCurrentFolder() const {
  std::vector<Entry> entries;
  // Read through the folder the walk holds open, never by its path: a part
  // of the path swapped for a link since would lead elsewhere.
  const int copy = open_.empty() ? -1 : ::dup(open_.back()->get());
  if (copy < 0) return entries;
  // On success the stream owns the copy and closedir closes it, while the held descriptor stays
  // open. Both share one read position, hence the rewind.
  DIR* folder = ::fdopendir(copy);
  if (!folder) {
    ::close(copy);
    return entries;
  }
  ::rewinddir(folder);
  const int descriptor = ::dirfd(folder);
  while (const dirent* found = ::readdir(folder)) {
    const std::string_view name(found->d_name);
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry deleted since readdir returned it is left out.
    if (::fstatat(descriptor, found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Links are not followed; neither is anything but files and folders
    // taken.
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
    Entry entry;
    // A name written under a code page is not UTF-8: kept byte for byte, so
    // that every later call reaches this file and no other.
    entry.name = qv::text::FileNameToUtf16(name);
    // A backslash would read as a separator in the library's paths.
    if (entry.name.find(u'\\') != std::u16string::npos) continue;
    entry.folder = S_ISDIR(info.st_mode);
    entry.readOnly = !(info.st_mode & S_IWUSR);
    entry.size = static_cast<std::uint64_t>(info.st_size);
    entry.time = static_cast<std::int64_t>(info.st_mtime);
    entries.push_back(std::move(entry));
  }
  ::closedir(folder);
  // The same order on every file system.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

CFileInfo CExploreFiles::MakeItem(const Entry& entry, unsigned flags) const {
  CFileInfo item;
  item.name = entry.name;
  SetSize(item, entry.folder ? 0 : entry.size);
  item.time = entry.time;
  item.level = currentIndex_;
  item.flags = flags;
  if (entry.folder) {
    item.flags = (item.flags | kItemFolder) & ~kItemMarkedFile;
  } else if (entry.readOnly) {
    item.flags |= kItemReadOnly;
  }
  return item;
}

void CExploreFiles::EnterFolder(const CFileInfo& folder) {
  const long visitedBefore = visited_;
  // While acceptAllDepth_ is above zero the visitor filter is not asked, and the counter follows
  // the nesting; each increment is undone in LeaveFolder or after a failed open below.
  if (acceptAllDepth_ > 0) {
    ++acceptAllDepth_;
  } else if (!visitorFilter_->EnterFolder(folder, *this)) {
    return;
  }
  // Opened relative to the folder it was listed in and never through a
  // link: another program may have swapped it for one since the listing.
  const int fd = OpenFolder(folder);
  if (fd < 0) {
    if (acceptAllDepth_ > 0) {
      --acceptAllDepth_;
    } else {
      visitorFilter_->LeaveFolder(folder, *this);
    }
    return;
  }
  open_.push_back(std::make_unique<qv::sys::Descriptor>(fd));
  directory_.Pushd(folder.name);
  depth_ = open_.size();
  pending_.push_back(folder);
  ExploreCurrentFolder();
  LeaveFolder();
  if (Cancelled()) return;
  // visited_ also counts items the visitor filter refused, so a matched folder holding just
  // refused files is not reported as empty. One holding only unmatched empty sub-folders is.
  if ((folder.flags & kItemMatched) && visited_ == visitedBefore && ReportEmptyFolders()) {
    ++visited_;
    if (acceptAllDepth_ == 0 && !visitorFilter_->AcceptFolder(folder, *this)) return;
    ReportPending();
    visitor_->VisitFolder(folder, *this);
  }
}

void CExploreFiles::LeaveFolder() {
  // Copied, because pop_back destroys the element and the calls below still need it.
  const CFileInfo folder = pending_.back();
  pending_.pop_back();
  open_.pop_back();
  directory_.TrivialPopd(1);
  depth_ = open_.size();
  // True when the visitor was told of this folder: with 3 pending and 3 reported, the pop leaves
  // 2. With 1 reported, the folder goes unmentioned.
  if (reported_ > pending_.size()) {
    visitor_->LeaveFolder(folder, *this);
    --reported_;
  }
  if (acceptAllDepth_ > 0) {
    --acceptAllDepth_;
  } else {
    visitorFilter_->LeaveFolder(folder, *this);
  }
}

void CExploreFiles::ReportPending() {
  if (reported_ == pending_.size()) return;
  // Steps back to the last reported folder, so that each EnterFolder call sees the parent as
  // current directory. With 3 pending and 1 reported, two names are popped, then pushed again one
  // by one.
  directory_.TrivialPopd(static_cast<int>(pending_.size() - reported_));
  depth_ = reported_;
  for (std::size_t i = reported_; i < pending_.size(); ++i) {
    visitor_->EnterFolder(pending_[i], *this);
    directory_.Pushd(pending_[i].name);
    depth_ = i + 1;
    ++reported_;
  }
}

void CExploreFiles::Offer(const CFileInfo& item) {
  // Counted before the filter decides; the empty-folder check in EnterFolder relies on it.
  ++visited_;
  const bool isFolder = (item.flags & kItemFolder) != 0;
  if (item.errorCode == 0 && acceptAllDepth_ == 0) {
    const bool accepted =
        isFolder ? visitorFilter_->AcceptFolder(item, *this) : visitorFilter_->AcceptFile(item, *this);
    if (!accepted) return;
  }
  ReportPending();
  if (item.errorCode != 0) {
    visitor_->VisitError(item, *this);
  } else if (isFolder) {
    visitor_->VisitFolder(item, *this);
  } else {
    visitor_->VisitFile(item, *this);
  }
}

void CExploreFiles::ExploreCurrentFolder() {
  const std::vector<Entry> entries = ReadCurrentFolder();
  const std::u16string pattern = allNamesDepth_ > 0 ? std::u16string(u"*.*") : current_->GetName();
  const bool recursive = (current_->GetFlags() & kFilterRecursive) != 0;
  // Folders the pattern matched, each to be entered as matched once.
  std::unordered_map<std::u16string, int, qv::text::NoCaseHash, qv::text::NoCaseEqual> remembered;
  for (const Entry& entry : entries) {
    if (Cancelled()) return;
    if (!Matches(pattern, entry.name) || current_->IsExcluded(entry.name)) continue;
    if (recursive && entry.folder) {
      // The map ignores case, so "Docs" and "docs" share one entry; counting lets each of them be
      // entered as matched.
      ++remembered[entry.name];
      continue;
    }
    // Reached by folders of a non-recursive filter: "*" selects files alone, "*.*" takes folders
    // too.
    if (entry.folder && pattern == u"*") continue;
    Offer(MakeItem(entry, findFlags_ | kItemMatched));
  }
  if (!recursive) return;
  // Sub-folders come after the items of this folder. Those the pattern did not match are entered
  // as well, without kItemMatched, because names below them may match.
  for (const Entry& entry : entries) {
    if (Cancelled()) return;
    if (!entry.folder || current_->IsExcluded(entry.name)) continue;
    unsigned flags = findFlags_;
    bool matched = false;
    const auto found = remembered.find(entry.name);
    if (found != remembered.end() && found->second > 0) {
      --found->second;
      matched = true;
      flags |= kItemMatched;
    }
    const bool allBelow = matched && (current_->GetFlags() & kFilterAllBelow);
    // Below a folder matched under option R all names match, excludes aside: a depth above zero
    // switches the pattern to "*.*" in the nested calls. Folders matched there raise it further,
    // so each raise is lowered again after its own folder.
    if (allBelow) ++allNamesDepth_;
    EnterFolder(MakeItem(entry, flags));
    if (allBelow) --allNamesDepth_;
  }
}

}  // namespace NAuxiliary
