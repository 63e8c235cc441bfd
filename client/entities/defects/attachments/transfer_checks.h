#pragma once
// The client's checks before an attachment file travels: its extension
// against the site's allow and deny lists for uploads and downloads, and
// its size against the project's (else the site's) upload limit. The
// server checks again; these spare the user a transfer it would refuse.
//
// Extensions compare without regard to case, and trailing dots and blanks
// of a name are dropped before its extension is taken ("a.EXE." is an
// "exe" file), since the file systems that keep such names ignore them.
// An allow list in force decides alone; the deny lists count only when no
// allow list is set.
#include <string_view>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

namespace attachments {

// Where the checks read their parameters.
class ITransferParameters {
 public:
  virtual ~ITransferParameters() = default;
  // The site parameter's value; false when the site has no such
  // parameter (one that exists with an empty value is true).
  virtual bool SiteParam(const CBstr& name, CBstr& value) const = 0;
  // The project property's value, empty when absent; a failure when the
  // properties cannot be read.
  virtual HRESULT ProjectProperty(const CBstr& name, CBstr& value) const = 0;
};

// The parameters of a link's session: the login's site parameters and the
// open project's properties. Without login information every site
// parameter is missing; without an open project the properties fail.
class CLinkTransferParameters final : public ITransferParameters {
 public:
  explicit CLinkTransferParameters(const CRemApiLinkXPtr& link) : link_(link) {}
  bool SiteParam(const CBstr& name, CBstr& value) const override;
  HRESULT ProjectProperty(const CBstr& name, CBstr& value) const override;

 private:
  const CRemApiLinkXPtr& link_;
};

// The extension the checks compare: after the last "." of the name with
// trailing dots and blanks dropped, trimmed of blanks; empty without one.
CBstr ExtensionOf(std::u16string_view fileName);

// S_OK, or error 1462 naming the display name (message 113 for an upload,
// 112 for a download).
HRESULT CheckUploadExtension(std::u16string_view fileName, const CBstr& displayName,
                             const ITransferParameters& parameters);
HRESULT CheckDownloadExtension(std::u16string_view fileName, const CBstr& displayName,
                               const ITransferParameters& parameters);

// S_OK, or error 1466 "File exceeds permitted size." for a local file
// larger than UPLOAD_ATTACH_MAX_SIZE kilobytes. A path that names no
// readable file (a web address) passes; so does a limit of 0 or less, one
// with no digits, and one too large to count in bytes.
HRESULT CheckAttachmentUploadSize(std::u16string_view localPath, const ITransferParameters& parameters);

}  // namespace attachments
