#pragma once
// Where a requirement's rich content lives on this machine: the project's
// "Rich_Content" folder below the cache folder (shared by every
// requirement of the project), its "Reports" folder for the documents,
// and the document file of one entity. Texts from callers that become
// file names are checked first: a document name is built only from a type
// that is one plain name and a number.
#include <string>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

namespace qv::requirements {

struct RichContentFolders {
  // Native paths, without a trailing separator.
  std::string content;
  std::string reports;
  // The content folder as the file helpers and the zip layer read it.
  std::u16string contentLibraryPath;
  std::u16string reportsLibraryPath;
};

// E_INVALIDARG with error information while the link has no open project.
HRESULT RichContentFoldersOf(const CRemApiLinkXPtr& link, RichContentFolders& folders);

// "<type>_<id>_RichContentDocument.htm"; E_INVALIDARG (with error
// information) for a type that is empty or not one plain name (a
// separator, a parent step, a drive, a wildcard ...).
HRESULT RichContentDocumentName(const CBstr& type, LONG id, std::u16string& name);

}  // namespace qv::requirements
