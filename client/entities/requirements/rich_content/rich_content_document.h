#pragma once
// The document file of a requirement's rich content: the HTML as the
// server keeps it, its picture placeholder pointing into the rich-content
// folder, in UTF-8 with a meta line that says so. The HTML is the
// server's content and is written as received: nothing is added to it
// beyond the meta line, and nothing in it is run here.
#include <string>

#include "client/core/text/cbstr.h"
#include "client/entities/requirements/rich_content/rich_content_folders.h"
#include "platform/automation/hresult.h"

namespace qv::requirements {

inline constexpr char16_t kImageBasePlaceholder[] = u"[IMAGE_BASE_PATH_PLACEHOLDER]";
inline constexpr char kUtf8MetaLine[] = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\r\n";

// The HTML with every placeholder replaced by the pictures' folder (native,
// ending with a separator).
std::u16string WithPictureBase(std::u16string_view html, const std::string& contentFolder);

// Writes the document named `name` into the reports folder (made when
// missing), replacing an older one; an empty HTML gives an empty file. A
// document that cannot be written is a failure, with error information.
// written: the document's native path.
HRESULT WriteRichContentDocument(const RichContentFolders& folders, const std::u16string& name, const CBstr& html,
                                 std::string& written);

}  // namespace qv::requirements
