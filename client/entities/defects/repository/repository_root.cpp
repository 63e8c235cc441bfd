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
  std::u16string path;  // the joined names below the root, '/' between
};

void Add(CFileData& parent, CFileData& child) {
  qv::ThrowIfFailed(parent.AddChild(static_cast<IFileData*>(&child)));
}

}  // namespace

HRESULT BuildRoot(const RepositoryTask& task, IDispatch** root) {
  const std::vector<ListedEntry> entries = ListFiles(task.link, task.serverPath, u"*", u"*", u"");
  std::vector<OpenFolder> open;
  open.push_back({CFileData::Create(task.serverPath + u"\\", 0, 0, true), u""});
  for (const ListedEntry& entry : entries) {
    std::u16string_view name = entry.name;
    while (open.size() > 1) {
      const std::u16string prefix = open.back().path + u"/";
      if (StartsWithNoCase(name, prefix) && name.size() > prefix.size()) break;
      open.pop_back();
    }
    if (open.size() > 1) name.remove_prefix(open.back().path.size() + 1);
    for (std::size_t slash = name.find(u'/'); slash != std::u16string_view::npos; slash = name.find(u'/')) {
      const std::u16string_view component = name.substr(0, slash);
      CComPtr<CComObject<CFileData>> folder = CFileData::Create(component, 0, 0, true);
      Add(*open.back().folder, *folder);
      const std::u16string& above = open.back().path;
      open.push_back({folder, above.empty() ? std::u16string(component) : above + u"/" + std::u16string(component)});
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
