/*
 * Runs the system's free-space query for a folder, writes the figures of a successful call to a
 * trace record and raises an error for a failed one. The out values are meaningful only when the
 * result is true.
 */
#include "client/core/module/disk_free_space.h"

#include <string>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/text/message_format.h"
#include "client/core/text/narrow_text.h"
#include "platform/files/disk_space.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace Global {
namespace {

constexpr ULONGLONG kMegabyte = 1024 * 1024;

// The format must take exactly one unsigned long. Division drops the remainder, so 1,572,864 bytes
// show as 1 MB.
CBstr Megabytes(const char* format, ULONGLONG bytes) {
  return Utf8ToCString(FormatNarrow(format, static_cast<unsigned long>(bytes / kMegabyte)).c_str());
}

}  // namespace

bool Qv_GetDiskFreeSpace(const OLECHAR* root, ULONGLONG* availableToCaller, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes) {
  CLogRecord record("Global::Qv_GetDiskFreeSpace", true, true, true, nullptr, g_pLogMQ);
  // Both pointers are dereferenced for the trace below, so null is refused before the query.
  if (!availableToCaller || !totalBytes) {
    MakeQvError(QvOLE_GENERROR, u"Invalid function parameters.", GUID_NULL, GUID_NULL);
    return false;
  }
  const std::u16string path = root ? qv::sys::ToNativePath(std::u16string_view(root)) : std::u16string();
  // A local takes the total, so it can be traced even when the caller passes no totalFreeBytes.
  ULONGLONG totalFree = 0;
  if (!GetDiskFreeSpaceExW(path.c_str(), availableToCaller, totalBytes, &totalFree)) {
    const std::u16string text =
        qv::core::FormatMessageText(u"Could not get free space for \"%s\"", {root ? root : u""});
    MakeFormatError(text.c_str(), 0);
    return false;
  }
  if (totalFreeBytes) *totalFreeBytes = totalFree;
  record.AddMsg(u"\n\nGetDiskFreeSpaceEx reports\n\n");
  record.AddMsg(Megabytes("Available space to caller = %lu MB\n", *availableToCaller));
  record.AddMsg(Megabytes("Total space               = %lu MB\n", *totalBytes));
  record.AddMsg(Megabytes("Free space on drive       = %lu MB\n", totalFree));
  return true;
}

}  // namespace Global
