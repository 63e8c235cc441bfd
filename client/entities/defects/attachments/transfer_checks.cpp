/*
 * Decides whether a file may travel as an attachment, by its extension in both directions and by
 * its size on upload. Each check reads its settings through ITransferParameters;
 * CLinkTransferParameters answers from the link's login data and the session's project data.
 * Upload and download share one extension check and differ only in the set of parameter names
 * handed to it. An allow list, once present, decides alone, and deny lists count only without one.
 * S_OK lets the file pass, while a refusal or a failed read of the project property comes back as
 * an error.
 */
#include "client/entities/defects/attachments/transfer_checks.h"

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/link/login_info.h"
#include "client/core/link/remote_context.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/framework/types/entity_classes.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace attachments {
namespace {

constexpr LONG kForbiddenType = 1462;
constexpr UINT kNoUploadMessage = 113;
constexpr UINT kNoDownloadMessage = 112;
constexpr LONG kTooLarge = 1466;

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// Site list, then the attachment list; one ";" between them unless the
// site list already ends with one.
std::u16string JoinLists(std::u16string_view site, std::u16string_view attachment) {
  site = TrimBlanks(site);
  attachment = TrimBlanks(attachment);
  std::u16string joined(site);
  // "exe;" and "bat" join to "exe;bat". An empty site list gives ";bat", whose empty first entry
  // ListNames skips.
  if (site.empty() || site.back() != u';') joined += u';';
  joined += attachment;
  return joined;
}

bool ListNames(std::u16string_view list, const CBstr& extension) {
  std::size_t start = 0;
  // For "exe; bat" the entries are 0 to 3 and 4 to 8, then start is 9 and the loop ends. An empty
  // list takes one round with an empty entry, which never matches. Entries are written without a
  // dot, because ExtensionOf drops it.
  while (start <= list.size()) {
    std::size_t end = list.find(u';', start);
    if (end == std::u16string_view::npos) end = list.size();
    const std::u16string_view entry = TrimBlanks(list.substr(start, end - start));
    if (!entry.empty() && CBstr(entry).EqualsNoCase(extension)) return true;
    start = end + 1;
  }
  return false;
}

// One direction's parameter names. The upload flag picks the refusal message and also decides
// whether the attachment allow list is read beside a site-wide one.
struct Lists {
  const char16_t* siteAllow;
  const char16_t* attachmentAllow;
  const char16_t* siteDeny;
  const char16_t* attachmentDeny;
  bool upload;
};

constexpr Lists kUpload{u"FILE_EXTENSION_WHITE_LIST_UPLOAD", u"ATTACHMENT_FILE_EXTENSION_WHITE_LIST_UPLOAD",
                        u"FILE_EXTENSION_BLACK_LIST_UPLOAD", u"ATTACHMENT_FILE_EXTENSION_BLACK_LIST_UPLOAD", true};
constexpr Lists kDownload{u"FILE_EXTENSION_WHITE_LIST_DOWNLOAD", u"ATTACHMENT_FILE_EXTENSION_WHITE_LIST_DOWNLOAD",
                          u"FILE_EXTENSION_BLACK_LIST_DOWNLOAD", u"ATTACHMENT_FILE_EXTENSION_BLACK_LIST_DOWNLOAD",
                          false};

HRESULT Refuse(const Lists& lists, const CBstr& displayName) {
  return Global::MakeFormatQvError(kForbiddenType, lists.upload ? kNoUploadMessage : kNoDownloadMessage,
                                   displayName.c_str(), nullptr);
}

HRESULT CheckExtension(std::u16string_view fileName, const CBstr& displayName, const ITransferParameters& parameters,
                       const Lists& lists) {
  const CBstr extension = ExtensionOf(fileName);
  // Without an extension there is nothing to look up, so no list is read.
  if (extension.IsEmpty()) return S_OK;
  CBstr siteAllow;
  CBstr attachmentAllow;
  const bool hasSiteAllow = parameters.SiteParam(CBstr(lists.siteAllow), siteAllow);
  // A download's site-wide allow list leaves the attachment list unread.
  const bool hasAttachmentAllow =
      (lists.upload || !hasSiteAllow) && parameters.SiteParam(CBstr(lists.attachmentAllow), attachmentAllow);
  // Either allow list puts the allow mode in force: a site that set only
  // its site-wide list has said which files may travel.
  if (hasSiteAllow || hasAttachmentAllow) {
    // Presence of a list matters here, not its content: if the lists found are empty, nothing
    // matches and every extension is refused.
    const std::u16string joined = JoinLists(siteAllow.View(), attachmentAllow.View());
    return ListNames(joined, extension) ? S_OK : Refuse(lists, displayName);
  }
  CBstr siteDeny;
  CBstr attachmentDeny;
  // The results are ignored on purpose of the lookup below: a deny list that isn't set stays empty
  // and refuses nothing.
  parameters.SiteParam(CBstr(lists.siteDeny), siteDeny);
  parameters.SiteParam(CBstr(lists.attachmentDeny), attachmentDeny);
  const std::u16string joined = JoinLists(siteDeny.View(), attachmentDeny.View());
  return ListNames(joined, extension) ? Refuse(lists, displayName) : S_OK;
}

// Leading blanks, a sign and the leading digits; LLONG_MAX past the range.
long long LeadingNumber(std::u16string_view text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  unsigned long long value = 0;
  bool overflow = false;
  // Reading stops at the first character that isn't a digit, so "500KB" gives 500 and "abc" gives
  // 0.
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    const unsigned digit = text[at] - u'0';
    // Tests before multiplying, so the product can't overflow. With a maximum of 127 and value 12,
    // digit 7 passes, as (127 - 7) / 10 is 12, but digit 8 gives 11 and stops.
    if (value > (static_cast<unsigned long long>(LLONG_MAX) - digit) / 10) {
      overflow = true;
      break;
    }
    value = value * 10 + digit;
  }
  if (overflow) return negative ? LLONG_MIN : LLONG_MAX;
  return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

}  // namespace

bool CLinkTransferParameters::SiteParam(const CBstr& name, CBstr& value) const {
  value = CBstr();
  // A link without a context or login data reports the parameter as not set, with an empty value.
  const CRemApiContext* context = link_.Context();
  const auto login = context ? context->loginInfo.Get() : nullptr;
  return login && login->FindParam(name, value);
}

HRESULT CLinkTransferParameters::ProjectProperty(const CBstr& name, CBstr& value) const {
  value = CBstr();
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link_, project);
  if (FAILED(hr)) return hr;
  // Finding no project is made a failure, so that the size check stops with an error instead of
  // taking the empty value for "no limit".
  if (!project) return E_FAIL;
  CFrec properties(project->DATACONST);
  properties.ReadRecord();
  value = properties.Get(name.c_str());
  return S_OK;
}

CBstr ExtensionOf(std::u16string_view fileName) {
  while (!fileName.empty() && (fileName.back() == u'.' || fileName.back() == u' ')) fileName.remove_suffix(1);
  // Trailing dots and blanks are gone by now, so "run.exe. " gives "exe"; "archive.tar.gz" gives
  // "gz". Pass a bare file name: a dot in a folder name would be taken too.
  const std::size_t dot = fileName.rfind(u'.');
  if (dot == std::u16string_view::npos) return CBstr();
  return CBstr(TrimBlanks(fileName.substr(dot + 1)));
}

HRESULT CheckUploadExtension(std::u16string_view fileName, const CBstr& displayName,
                             const ITransferParameters& parameters) {
  return CheckExtension(fileName, displayName, parameters, kUpload);
}

HRESULT CheckDownloadExtension(std::u16string_view fileName, const CBstr& displayName,
                               const ITransferParameters& parameters) {
  return CheckExtension(fileName, displayName, parameters, kDownload);
}

HRESULT CheckAttachmentUploadSize(std::u16string_view localPath, const ITransferParameters& parameters) {
  const std::string native = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(localPath));
  struct stat status {};
  // Only an existing regular file has a size to judge; an empty path, a missing file or a folder
  // passes here.
  if (localPath.empty() || ::stat(native.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return S_OK;
  const CBstr name(u"UPLOAD_ATTACH_MAX_SIZE");
  CBstr limitText;
  HRESULT hr = parameters.ProjectProperty(name, limitText);
  if (FAILED(hr)) return hr;
  std::u16string_view limit = TrimBlanks(limitText.View());
  // Declared outside the branch because limit is only a view into it and is still read afterwards.
  // The site's value is asked for only when the project's is blank.
  CBstr siteText;
  if (limit.empty()) {
    parameters.SiteParam(name, siteText);
    limit = TrimBlanks(siteText.View());
  }
  if (limit.empty()) return S_OK;
  const long long kilobytes = LeadingNumber(limit);
  // Zero, negative or non-numeric limits mean no limit. The second test keeps the multiplication
  // below in range and also catches the LLONG_MAX that LeadingNumber returns on overflow.
  if (kilobytes <= 0 || kilobytes > LLONG_MAX / 1024) return S_OK;
  // The limit is in units of 1024 bytes and inclusive: "2048" lets 2097152 bytes pass and refuses
  // one more.
  if (static_cast<long long>(status.st_size) <= kilobytes * 1024) return S_OK;
  return Global::MakeQvError(kTooLarge, u"File exceeds permitted size.", EntityClasses::Attachment.clsid,
                             GUID{});
}

}  // namespace attachments
