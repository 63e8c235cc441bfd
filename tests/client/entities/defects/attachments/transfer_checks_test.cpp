// The transfer checks of attachment files: which extensions the site's
// lists let travel each way, and the upload size limit.
#include "client/entities/defects/attachments/transfer_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/client/support/thread_error.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::testing {
namespace {

using attachments::CheckAttachmentUploadSize;
using attachments::CheckDownloadExtension;
using attachments::CheckUploadExtension;

// The sum is done unsigned because 0x80040000 does not fit a positive LONG. Product(1462) adds
// 0x5B6 and gives 0x800405B6, a failure code since the top bit is set.
constexpr HRESULT Product(LONG code) { return static_cast<HRESULT>(0x80040000u + static_cast<ULONG>(code)); }

// Answers parameter reads from two in-memory maps. Names are matched exactly, case included, so a
// key must be spelled as the checks ask for it.
class Parameters : public attachments::ITransferParameters {
 public:
  // The result tells whether the name is set, apart from its value. A list set to an empty text
  // returns true with an empty value, while an unset one returns false; the case of empty allow
  // lists rests on that difference.
  bool SiteParam(const CBstr& name, CBstr& value) const override {
    const auto found = site.find(name.Str());
    value = found == site.end() ? CBstr() : CBstr(found->second);
    return found != site.end();
  }
  // Unlike SiteParam, a missing name is no failure here: the value comes back empty with S_OK.
  // When propertiesResult is a failure, it is returned at once and value is left untouched.
  HRESULT ProjectProperty(const CBstr& name, CBstr& value) const override {
    if (FAILED(propertiesResult)) return propertiesResult;
    const auto found = project.find(name.Str());
    value = found == project.end() ? CBstr() : CBstr(found->second);
    return S_OK;
  }
  std::map<std::u16string, std::u16string> site;
  std::map<std::u16string, std::u16string> project;
  HRESULT propertiesResult = S_OK;
};

// One row of the table: upload picks the function under test, and passes picks between S_OK and
// the refusal. Rows are filled by position, so a reordered member needs every row changed.
struct ExtensionCase {
  const char* what;
  std::map<std::u16string, std::u16string> site;
  const char16_t* file;
  bool upload;
  bool passes;
};

TEST(AttachmentTransferChecks, ExtensionsFollowTheSitesListsEachWay) {
  // Uploads join both allow lists, downloads do not. Plain concatenation of txt and doc would give
  // txtdoc, which a.doc does not match, so the row without a semicolon shows that the join keeps
  // the entries apart.
  const ExtensionCase cases[] = {
      {"no list at all", {}, u"a.exe", true, true},
      {"deny list names the extension in another case", {{u"FILE_EXTENSION_BLACK_LIST_UPLOAD", u"exe"}}, u"a.EXE",
       true, false},
      {"a trailing dot does not hide the extension", {{u"FILE_EXTENSION_BLACK_LIST_UPLOAD", u"exe"}}, u"a.exe.", true,
       false},
      {"trailing blanks neither", {{u"ATTACHMENT_FILE_EXTENSION_BLACK_LIST_UPLOAD", u" exe ;bat"}}, u"a.bat  ", true,
       false},
      {"deny lists of the other way do not count", {{u"FILE_EXTENSION_BLACK_LIST_DOWNLOAD", u"exe"}}, u"a.exe", true,
       true},
      {"a name without an extension passes", {{u"FILE_EXTENSION_BLACK_LIST_UPLOAD", u"exe"}}, u"README", true, true},
      {"the site-wide allow list alone is in force", {{u"FILE_EXTENSION_WHITE_LIST_UPLOAD", u"txt"}}, u"a.exe", true,
       false},
      {"and lets its own extensions pass", {{u"FILE_EXTENSION_WHITE_LIST_UPLOAD", u"txt"}}, u"a.TXT", true, true},
      {"joined lists: the attachment list's entry",
       {{u"FILE_EXTENSION_WHITE_LIST_UPLOAD", u"txt;"}, {u"ATTACHMENT_FILE_EXTENSION_WHITE_LIST_UPLOAD", u"doc"}},
       u"a.doc", true, true},
      {"joined without the semicolon too",
       {{u"FILE_EXTENSION_WHITE_LIST_UPLOAD", u"txt"}, {u"ATTACHMENT_FILE_EXTENSION_WHITE_LIST_UPLOAD", u"doc"}},
       u"a.doc", true, true},
      {"an allow list decides alone, over the deny list",
       {{u"FILE_EXTENSION_WHITE_LIST_UPLOAD", u"exe"}, {u"FILE_EXTENSION_BLACK_LIST_UPLOAD", u"exe"}}, u"a.exe", true,
       true},
      {"allow lists set but empty refuse every extension",
       {{u"FILE_EXTENSION_WHITE_LIST_UPLOAD", u""}, {u"ATTACHMENT_FILE_EXTENSION_WHITE_LIST_UPLOAD", u" "}}, u"a.txt",
       true, false},
      {"download: the site list alone", {{u"FILE_EXTENSION_WHITE_LIST_DOWNLOAD", u"txt"}}, u"a.doc", false, false},
      {"download: the site list leaves the attachment list unread",
       {{u"FILE_EXTENSION_WHITE_LIST_DOWNLOAD", u"txt"}, {u"ATTACHMENT_FILE_EXTENSION_WHITE_LIST_DOWNLOAD", u"doc"}},
       u"a.doc", false, false},
      {"download: the attachment list without a site list",
       {{u"ATTACHMENT_FILE_EXTENSION_WHITE_LIST_DOWNLOAD", u"doc"}}, u"a.doc", false, true},
  };
  for (const ExtensionCase& c : cases) {
    SCOPED_TRACE(c.what);
    Parameters parameters;
    parameters.site = c.site;
    // The verdict must come from c.file, while shown.name serves the message. The two differ so
    // that a mix-up of the arguments shows in the text.
    const HRESULT hr = c.upload ? CheckUploadExtension(c.file, CBstr(u"shown.name"), parameters)
                                : CheckDownloadExtension(c.file, CBstr(u"shown.name"), parameters);
    EXPECT_EQ(hr, c.passes ? S_OK : Product(1462));
    if (!c.passes) {
      const std::u16string text = TakeThreadErrorDescription();
      EXPECT_NE(text.find(u"Filename <shown.name> has an attachment file type that cannot be"), std::u16string::npos)
          << text::Utf16ToUtf8(text);
      EXPECT_NE(text.find(c.upload ? u"uploaded" : u"downloaded"), std::u16string::npos);
    }
  }
}

TEST(AttachmentTransferChecks, TheSizeLimitCountsKilobytesAndTheProjectsLimitWins) {
  ScratchFolder folder;
  const auto write = [&](const char* name, std::size_t size) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its size is measured.
    std::ofstream(folder.path() / name, std::ios::binary) << std::string(size, 'x');
    return u"C:" + sys::ToServerPath(text::Utf8ToUtf16((folder.path() / name).string()));
  };
  // The sizes sit on either side of one kilobyte: with a limit of 1, 1024 bytes pass and 1025
  // fail.
  const std::u16string exact = write("exact.bin", 1024);
  const std::u16string over = write("over.bin", 1025);
  struct Case {
    const char* what;
    // An empty optional leaves the name out of the map, which is not the same as setting an empty
    // text.
    std::optional<std::u16string> project;
    std::optional<std::u16string> site;
    std::u16string path;
    // 0x800405BA is Product(1466). The project's limit of 10 allows 10240 bytes, so the 1025-byte
    // file passes although the site's limit of 1 would refuse it.
    HRESULT result;
  } cases[] = {
      {"exactly the limit passes", std::nullopt, u"1", exact, S_OK},
      {"one byte more fails", std::nullopt, u"1", over, static_cast<HRESULT>(0x800405BA)},
      {"the project's limit wins over the site's", u" 10 ", u"1", over, S_OK},
      {"zero means no limit", std::nullopt, u"0", over, S_OK},
      {"a negative limit neither", std::nullopt, u"-5", over, S_OK},
      {"nor a text without digits", std::nullopt, u"abc", over, S_OK},
      {"nor a limit past what bytes can count", std::nullopt, u"99999999999999999999999", over, S_OK},
      {"no limit at all", std::nullopt, std::nullopt, over, S_OK},
      {"a web address is no local file", std::nullopt, u"1", u"http://host/a.txt", S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parameters parameters;
    if (c.project) parameters.project[u"UPLOAD_ATTACH_MAX_SIZE"] = *c.project;
    if (c.site) parameters.site[u"UPLOAD_ATTACH_MAX_SIZE"] = *c.site;
    EXPECT_EQ(CheckAttachmentUploadSize(c.path, parameters), c.result);
    if (FAILED(c.result)) {
      EXPECT_EQ(TakeThreadErrorDescription(), u"File exceeds permitted size.");
    }
  }
  // No limit is set here, so a check that ignored the failed project read would end in S_OK.
  // Expecting E_FAIL proves that the read's own error is passed on.
  Parameters unreadable;
  unreadable.propertiesResult = E_FAIL;
  EXPECT_EQ(CheckAttachmentUploadSize(over, unreadable), E_FAIL);
}

}  // namespace
}  // namespace qv::testing
