#pragma once
// A requirement's rich content: its pictures loaded from and saved to the
// server as one zip archive in the project's rich-content folder, its HTML
// written as a document a browser opens, and whether it has any.

namespace qv::requirements {

// Installs the part (req_parts.h); Uninstall takes it away again.
void InstallReqRichContent();
void UninstallReqRichContent();

}  // namespace qv::requirements
