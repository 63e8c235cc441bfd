#include "client/core/files/library_visitors.h"

#include <fcntl.h>
#include <unistd.h>

#include "client/core/files/explore_files.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace NAuxiliary {
namespace {

// The native path of an item of the current folder; empty when the name
// names the folder itself or anything outside it.
std::string ItemPath(const CFileInfo& item, IHFSExplorerCallback& explorer) {
  std::u16string_view name(item.name);
  while (!name.empty() && name.back() == u'\\') name.remove_suffix(1);
  if (name.empty() || name == u".") return {};
  const std::string folder = qv::sys::ToNativePath(qv::text::Utf16ToFileName(explorer.GetCurrentDirectory().GetPath()));
  std::string joined;
  if (qv::sys::JoinBelow(folder, name, joined) != qv::sys::PathRefusal::kNone) return {};
  return joined;
}

// The item's own name when it is one name in the folder the walk holds
// open; empty otherwise.
std::string NameInOpenFolder(const CFileInfo& item, const IHFSExplorerCallback& explorer) {
  std::u16string_view name(item.name);
  while (!name.empty() && name.back() == u'\\') name.remove_suffix(1);
  if (explorer.GetCurrentFolder() < 0 || name.empty() || name == u"." || name == u".." ||
      name.find(u'\\') != std::u16string_view::npos) {
    return {};
  }
  return qv::text::Utf16ToFileName(name);
}

// Removed by name in the folder the walk holds open when there is one:
// the current directory's path may lead elsewhere by now.
void Remove(const CFileInfo& item, IHFSExplorerCallback& explorer, bool folder) {
  const std::string name = NameInOpenFolder(item, explorer);
  if (!name.empty()) {
    ::unlinkat(explorer.GetCurrentFolder(), name.c_str(), folder ? AT_REMOVEDIR : 0);
    return;
  }
  const std::string path = ItemPath(item, explorer);
  if (path.empty()) return;
  if (folder) {
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

}  // namespace

CFVFAlwaysOK& CFVFAlwaysOK::Instance() {
  static CFVFAlwaysOK instance;
  return instance;
}

void CFV_DeleteFiles::VisitFile(const CFileInfo& file, IHFSExplorerCallback& explorer) {
  Remove(file, explorer, false);
}

void CFV_DeleteFiles::VisitFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) {
  Remove(folder, explorer, true);
}

void CFV_DeleteFiles::LeaveFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) {
  Remove(folder, explorer, true);
}

long DeleteFiles(const IAbsoluteFilePath& base, std::u16string_view filterText) {
  CFileExploreFilterList filters(filterText, base);
  CFV_DeleteFiles visitor;
  CExploreFiles explorer;
  explorer.Explore(base, CFVFAlwaysOK::Instance(), visitor, filters, nullptr);
  return explorer.GetResult();
}

}  // namespace NAuxiliary
