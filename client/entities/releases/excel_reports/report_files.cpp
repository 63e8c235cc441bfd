/*
 * Reserves a uniquely named empty file in the user's private report folder and removes it again by
 * path.
 */
#include "client/entities/releases/excel_reports/report_files.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "client/core/module/temp_paths.h"
#include "platform/automation/winerror.h"
#include "platform/text/utf.h"
#include "shared/log/private_files.h"

HRESULT CreateReportFile(std::string_view prefix, std::string_view extension, CBstr& path) {
  // Cleared first, so a failure leaves an empty path, which RemoveReportFile ignores.
  path = CBstr();
  const std::string folder = qv::shared::UserCacheFolder("reports");
  if (!qv::shared::EnsurePrivateFolder(folder))
    return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  GUID guid{};
  CBstr braced;
  const HRESULT made = NewGuidString(&guid, braced);
  if (FAILED(made)) return made;
  // Drops the first and last characters, the braces: 38 characters become 36.
  const std::string name = qv::text::Utf16ToUtf8(braced.Mid(1, braced.GetLength() - 2).View());
  std::string created;
  const int file = qv::shared::CreatePrivateFile(folder + "/" + std::string(prefix) + name, extension, created);
  if (file < 0) return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  ::close(file);
  // Only the name is kept; the descriptor is already closed, and whoever fills the file opens it
  // by path.
  path = CBstr(qv::text::Utf8ToUtf16(created));
  return S_OK;
}

void RemoveReportFile(const CBstr& path) {
  if (path.IsEmpty()) return;
  ::unlink(qv::text::Utf16ToUtf8(path.View()).c_str());
}
