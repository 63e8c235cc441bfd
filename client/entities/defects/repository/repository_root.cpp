#include "client/entities/defects/repository/repository_root.h"

#include <vector>

#include "client/entities/defects/repository/file_data.h"
#include "client/entities/defects/repository/repository_listing.h"
#include "platform/errors/com_error.h"

namespace repository {

namespace {

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = text[i];
    char16_t b = prefix[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

struct OpenFolder {
  CComPtr<CComObject<CFileData>> folder;
  std::u16string_view name;  // its own name: one component of a listed name
};

void Add(CFileData& parent, CFileData& child) {
  qv::ThrowIfFailed(parent.AddChild(static_cast<IFileData*>(&child)));
}

// How many of the open folders below the root hold the name: their names,
// each followed by a '/', begin it, and something follows the last '/'.
// `consumed` is the length of that beginning. Matched one component at a
// time: the joined path of every open folder would take memory in the
// square of a deep name's length.
std::size_t OpenFoldersHolding(const std::vector<OpenFolder>& open, std::u16string_view name,
                               std::size_t& consumed) {
  std::size_t depth = 0;
  consumed = 0;
  for (std::size_t i = 1; i < open.size(); ++i) {
    const std::u16string_view rest = name.substr(consumed);
    const std::u16string_view own = open[i].name;
    if (rest.size() <= own.size() + 1 || rest[own.size()] != u'/' || !StartsWithNoCase(rest, own)) break;
    consumed += own.size() + 1;
    depth = i;
  }
  return depth;
}

}  // namespace

HRESULT BuildRoot(const RepositoryTask& task, IDispatch** root) {
  const std::vector<ListedEntry> entries = ListFiles(task.link, task.serverPath, u"*", u"*", u"");
  std::vector<OpenFolder> open;
  open.push_back({CFileData::Create(task.serverPath + u"\\", 0, 0, true), {}});
  for (const ListedEntry& entry : entries) {
    std::u16string_view name = entry.name;
    std::size_t consumed = 0;
    open.resize(OpenFoldersHolding(open, name, consumed) + 1);
    name.remove_prefix(consumed);
    for (std::size_t slash = name.find(u'/'); slash != std::u16string_view::npos; slash = name.find(u'/')) {
      const std::u16string_view component = name.substr(0, slash);
      CComPtr<CComObject<CFileData>> folder = CFileData::Create(component, 0, 0, true);
      Add(*open.back().folder, *folder);
      open.push_back({folder, component});
      name.remove_prefix(slash + 1);
    }
    CComPtr<CComObject<CFileData>> last = CFileData::Create(name, entry.size, entry.time, entry.IsFolder());
    Add(*open.back().folder, *last);
  }
  *root = static_cast<IFileData*>(open.front().folder.get());
  (*root)->AddRef();
  return S_OK;
}

}  // namespace repository
