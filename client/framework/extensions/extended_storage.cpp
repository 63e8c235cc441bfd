// The file storage of an extension in the project's repository. Both the
// relative path (from the extension) and the extension's root (from the
// server) end up in a path on the server and in the local cache, so
// neither may climb out of the folder it is joined to.
#include <string_view>

#include "client/core/entities/cache_paths.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/server_link.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/framework/extensions/extension_registry_loader.h"
#include "client/framework/extensions/extensions.h"
#include "platform/files/containment.h"

namespace qv::extensions {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A path that leaves its folder, by the rule of every join of an outside
// text to a folder. One leading separator is taken as relative, as
// extensions write it either way.
bool LeavesFolder(std::u16string_view path) {
  if (!path.empty() && IsSeparator(path.front()) && (path.size() == 1 || !IsSeparator(path[1]))) {
    path.remove_prefix(1);
  }
  return qv::sys::CheckRelativePath(path) != qv::sys::PathRefusal::kNone;
}

// The server's root of an extension must be relative to the repository.
bool IsRelativeRoot(std::u16string_view root) {
  return qv::sys::CheckRelativePath(root) == qv::sys::PathRefusal::kNone;
}

HRESULT Refuse(const CBstr& what) {
  CLogRecord record("CExtensionRegistry::GetExtendedStorage", true, true, false, nullptr, g_pLogMQ);
  record.AddError(E_FAIL, what.c_str());
  return E_FAIL;
}

}  // namespace

CBstr ExtensionServerPath(const CBstr& repositoryPath, const CBstr& root, const CBstr& relativePath) {
  std::u16string path = repositoryPath.Str() + u"\\" + root.Str();
  if (!relativePath.IsEmpty()) {
    if (relativePath.View().front() != u'\\') path += u'\\';
    path += relativePath.View();
  }
  return CBstr(std::move(path));
}

HRESULT GetExtendedStorage(const CRemApiLinkXPtr& link, const CExtensionRegistry& registry,
                           const CBstr& extensionName, const CBstr& serverRelativePath, IDispatch** storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  if (LeavesFolder(serverRelativePath.View())) {
    return Refuse(CBstr(u"The path leaves the extension's folder: " + serverRelativePath.Str()));
  }
  const CExtensionRegistry::Extension* extension = registry.FindExtension(extensionName);
  if (!extension || !extension->data) {
    return Refuse(CBstr(u"No loaded extension is named " + extensionName.Str()));
  }
  CComPtr<IExtensionData1> data;
  HRESULT hr = extension->data->QueryInterface(IExtensionData1::kIid, reinterpret_cast<void**>(&data));
  if (FAILED(hr)) return hr;
  CBstr root;
  hr = data->get_RepositoryRoot(root.BstrOut());
  root.CommitBstrOut();
  if (FAILED(hr)) return hr;
  if (!IsRelativeRoot(root.View())) {
    return Refuse(CBstr(u"The server's folder of extension " + extensionName.Str() + u" is not relative: " +
                        root.Str()));
  }
  RefPtr<CProjectData> project;
  hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  const auto session = UserSessionOf(link);
  if (!session) return E_FAIL;
  const CBstr serverPath = ExtensionServerPath(project->DBPath, root, serverRelativePath);
  const CBstr clientPath(GetCacheFolderForLink(link).Str() + u"\\" + session->ProjectFolder().Str());
  return CreateExtendedStorage(serverPath, clientPath, link, storage, false, nullptr);
}

}  // namespace qv::extensions
