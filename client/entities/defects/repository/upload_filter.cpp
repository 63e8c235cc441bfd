/*
 * Decides, while a folder tree is walked, which items a save takes up. Entered folders form a
 * stack of relative paths; an item's name is joined to the top one and looked up among the listed
 * entries. Entries should be added before the walk, and each enter needs its matching leave, or
 * later names would be joined to the wrong folder.
 */
#include "client/entities/defects/repository/upload_filter.h"

#include "client/core/files/local_files.h"

namespace repository {

namespace {

std::u16string_view WithoutTrailingSeparator(std::u16string_view name) {
  if (!name.empty() && (name.back() == u'\\' || name.back() == u'/')) name.remove_suffix(1);
  return name;
}

}  // namespace

CUploadFileVisitorFilter::CUploadFileVisitorFilter(std::u16string clientFolder)
    : clientFolder_(std::move(clientFolder)) {
  // Accept appends relative names directly, so the separator has to be here already.
  if (clientFolder_.empty() || clientFolder_.back() != u'\\') clientFolder_ += u'\\';
}

std::u16string CUploadFileVisitorFilter::Relative(const NAuxiliary::CFileInfo& item) const {
  const std::u16string top = folders_.empty() ? std::u16string() : folders_.back();
  // A folder's name may end in a separator that the lookup key must not have: under "a\b", the
  // folder "c\" becomes "a\b\c".
  const std::u16string_view name = WithoutTrailingSeparator(item.name);
  return top.empty() ? std::u16string(name) : top + u"\\" + std::u16string(name);
}

bool CUploadFileVisitorFilter::EnterFolder(const NAuxiliary::CFileInfo& folder, NAuxiliary::IHFSExplorerCallback&) {
  if (folder.name == u".\\" || folder.name == u".") {
    // The walk's own starting folder adds nothing to the path, but still needs an entry for
    // LeaveFolder to pop.
    folders_.push_back(folders_.empty() ? std::u16string() : folders_.back());
  } else {
    folders_.push_back(Relative(folder));
  }
  return true;
}

void CUploadFileVisitorFilter::LeaveFolder(const NAuxiliary::CFileInfo&, NAuxiliary::IHFSExplorerCallback&) {
  if (!folders_.empty()) folders_.pop_back();
}

bool CUploadFileVisitorFilter::Accept(const NAuxiliary::CFileInfo& item) const {
  const std::u16string relative = Relative(item);
  const auto found = listed_.find(relative);
  if (found == listed_.end()) return true;
  return NAuxiliary::IsLocalFileChanged(clientFolder_ + relative, found->second.time,
                                        static_cast<std::uint64_t>(found->second.size));
}

bool CUploadFileVisitorFilter::AcceptFile(const NAuxiliary::CFileInfo& file, NAuxiliary::IHFSExplorerCallback&) {
  return Accept(file);
}

bool CUploadFileVisitorFilter::AcceptFolder(const NAuxiliary::CFileInfo& folder, NAuxiliary::IHFSExplorerCallback&) {
  return Accept(folder);
}

}  // namespace repository
