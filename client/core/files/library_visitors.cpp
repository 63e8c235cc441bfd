#include "client/core/files/library_visitors.h"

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

void RemoveFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) {
  const std::string path = ItemPath(folder, explorer);
  if (!path.empty()) ::rmdir(path.c_str());
}

}  // namespace

CFVFAlwaysOK& CFVFAlwaysOK::Instance() {
  static CFVFAlwaysOK instance;
  return instance;
}

void CFV_DeleteFiles::VisitFile(const CFileInfo& file, IHFSExplorerCallback& explorer) {
  const std::string path = ItemPath(file, explorer);
  if (!path.empty()) ::unlink(path.c_str());
}

void CFV_DeleteFiles::VisitFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) {
  RemoveFolder(folder, explorer);
}

void CFV_DeleteFiles::LeaveFolder(const CFileInfo& folder, IHFSExplorerCallback& explorer) {
  RemoveFolder(folder, explorer);
}

long DeleteFiles(const IAbsoluteFilePath& base, std::u16string_view filterText) {
  CFileExploreFilterList filters(filterText, base);
  CFV_DeleteFiles visitor;
  CExploreFiles explorer;
  explorer.Explore(base, CFVFAlwaysOK::Instance(), visitor, filters, nullptr);
  return explorer.GetResult();
}

}  // namespace NAuxiliary
