/*
 * Turns a requirement's HTML into a file in the reports folder. WriteRichContentDocument makes the
 * folder, settles a contained path, has WithPictureBase fill in the picture folder, then writes
 * UTF-8. Failures at each of these steps leave through CannotWrite, and the path is handed out
 * only after success.
 */
#include "client/entities/requirements/rich_content/rich_content_document.h"

#include <fstream>

#include "client/core/errors/global_errors.h"
#include "client/core/files/local_files.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/requirement_faces.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace qv::requirements {
namespace {

HRESULT CannotWrite(const std::u16string& what) {
  const std::u16string text = u"The rich content document '" + what + u"' cannot be written.";
  return Global::MakeError(E_FAIL, text.c_str(), EntityClasses::Req.clsid, ISupportRichContent::kIid);
}

}  // namespace

std::u16string WithPictureBase(std::u16string_view html, const std::string& contentFolder) {
  const std::u16string base = qv::text::Utf8ToUtf16(contentFolder) + u'/';
  const std::u16string_view placeholder(kImageBasePlaceholder);
  std::u16string out;
  out.reserve(html.size());
  std::size_t from = 0;
  for (std::size_t at = html.find(placeholder); at != std::u16string_view::npos;
       at = html.find(placeholder, from)) {
    out.append(html.substr(from, at - from));
    out.append(base);
    // The search goes on in the source, behind the placeholder, so inserted folder text is not
    // scanned again. With the 29-character placeholder found at 5, the next search starts at 34.
    from = at + placeholder.size();
  }
  out.append(html.substr(from));
  return out;
}

HRESULT WriteRichContentDocument(const RichContentFolders& folders, const std::u16string& name, const CBstr& html,
                                 std::string& written) {
  // Cleared first, so a failed call leaves no old path behind.
  written.clear();
  if (!NAuxiliary::CreateFolderChain(qv::sys::ToServerPath(qv::text::Utf8ToUtf16(folders.reports)))) {
    return CannotWrite(name);
  }
  // Joined through the containment rule: a link placed where the document
  // goes is refused, not written through.
  std::string path;
  if (qv::sys::JoinBelow(folders.reports, name, path) != qv::sys::PathRefusal::kNone) return CannotWrite(name);
  const std::u16string text = WithPictureBase(html.View(), folders.content);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return CannotWrite(name);
  if (!text.empty()) file << kUtf8MetaLine << qv::text::Utf16ToUtf8(text);
  file.close();
  // Closing flushes the buffer, so a write error may show only now.
  if (!file) return CannotWrite(name);
  written = path;
  return S_OK;
}

}  // namespace qv::requirements
