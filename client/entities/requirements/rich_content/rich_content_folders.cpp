/*
 * Works out where a requirement's rich content lives on disk and what its document is called. The
 * folders come from the link's cache folder and the session's project, in two forms: drive-rooted
 * for the file helpers and native UTF-8 for direct file access. Both functions check a name before
 * building with it, and refusals carry error information.
 */
#include "client/entities/requirements/rich_content/rich_content_folders.h"

#include "client/core/entities/cache_paths.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/requirement_faces.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace qv::requirements {
namespace {

// The file helpers take rooted paths with a drive; a folder rooted without
// one (as the cache folder is written here) gets the drive that stands for
// the file-system root.
std::u16string LibraryPath(const std::u16string& stored) {
  // One leading backslash gets the drive: \cache becomes C:\cache. A \\server path, a path that
  // already has a drive and an empty one stay unchanged.
  const bool rootedWithoutDrive = !stored.empty() && stored[0] == u'\\' && (stored.size() < 2 || stored[1] != u'\\');
  return rootedWithoutDrive ? u"C:" + stored : stored;
}

HRESULT Refuse(const std::u16string& text) {
  return Global::MakeError(E_INVALIDARG, text.c_str(), EntityClasses::Req.clsid, ISupportRichContent::kIid);
}

bool HasWildcard(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

}  // namespace

HRESULT RichContentFoldersOf(const CRemApiLinkXPtr& link, RichContentFolders& folders) {
  const auto session = UserSessionOf(link);
  if (!session) return Refuse(u"Not connected to a project.");
  const CBstr project = session->ProjectFolder();
  // The project name becomes one folder of the path, so it must pass as a single name before it is
  // joined.
  if (qv::sys::CheckSingleName(project.View()) != qv::sys::PathRefusal::kNone) {
    return Refuse(u"The project's cache folder name is not valid.");
  }
  const std::u16string stored =
      qv::sys::ToServerPath(GetCacheFolderForLink(link).View()) + u'\\' + project.Str() + u"\\Rich_Content";
  folders.contentLibraryPath = LibraryPath(stored);
  folders.reportsLibraryPath = folders.contentLibraryPath + u"\\Reports";
  // Converted from the stored form, without the drive LibraryPath may have added.
  folders.content = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(stored));
  folders.reports = folders.content + "/Reports";
  return S_OK;
}

HRESULT RichContentDocumentName(const CBstr& type, LONG id, std::u16string& name) {
  name.clear();
  if (qv::sys::CheckSingleName(type.View()) != qv::sys::PathRefusal::kNone || HasWildcard(type.View())) {
    return Refuse(u"The entity type '" + type.Str() + u"' cannot name a rich content document.");
  }
  // Type REQ with id 7 gives REQ_7_RichContentDocument.htm.
  name = type.Str() + u'_' + CBstr(id).Str() + u"_RichContentDocument.htm";
  return S_OK;
}

}  // namespace qv::requirements
