/*
 * Examines, creates and dates local files through POSIX calls, while callers name them with
 * backslash paths. Path text is searched and cut in its backslash form and goes through Native
 * just before a system call, so the two forms must not be mixed. The comparisons with the server's
 * copy rest on GetLocalFileStamp, which throws when its lookup fails. The two time conversions at
 * the end are plain arithmetic and touch no file.
 */
#include "client/core/files/local_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "client/core/files/exception.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace NAuxiliary {
namespace {

// Local names keep the bytes the file system gave them (see ReadCurrentFolder).
std::string Native(std::u16string_view path) { return qv::sys::ToNativePath(qv::text::Utf16ToFileName(path)); }

bool IsFolder(const std::string& native) {
  struct stat info {};
  return ::lstat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1 January 1970 to the date (proleptic Gregorian calendar).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // year and keeps it out of the month sums.
  y -= m <= 2;
  // Integer division cuts toward zero, so negative years are shifted first to round down: year -1
  // gives -400 / 400 = era -1 and year 399 of that era.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Months count from March as 0, and (153 * month + 2) / 5 is the number of days before the
  // month: April gives 155 / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
  // For that last date the sum is 4 * 146097 + 135080 = 719468, so the result is 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

std::u16string AppendToBase(const IAbsoluteFilePath& base, std::u16string_view relative) {
  std::u16string path = base.GetPath();
  // Nothing is put between the two texts, so the base must already end in a separator if one is
  // needed.
  if (relative != u".\\") path += relative;
  return path;
}

int GetFileKind(std::u16string_view path) {
  std::string native = Native(path);
  // "a\" names the folder a; the trailing separator is no part of a file.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat info {};
  if (::lstat(native.c_str(), &info) != 0) {
    // ENOTDIR means that a parent in the path is a plain file, so nothing can exist below it.
    // Other failures, such as a folder that may not be searched, leave the kind open.
    return errno == ENOENT || errno == ENOTDIR ? kFileMissing : kFileUnknown;
  }
  if (S_ISDIR(info.st_mode)) return kFileFolder;
  // Only the owner's write bit decides; whether this process may write is not asked.
  return (info.st_mode & S_IWUSR) ? kFileNormal : kFileReadOnly;
}

int GetFileKind(const IAbsoluteFilePath& base, std::u16string_view relative) {
  return GetFileKind(AppendToBase(base, relative));
}

bool CreateFolderChain(std::u16string_view path, std::size_t start) {
  const std::string whole = Native(path);
  struct stat info {};
  if (::lstat(whole.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  // Only a missing path is worth building; any other failure would meet the folder calls below as
  // well.
  if (errno != ENOENT) return false;
  if (start > 0 && !IsFolder(Native(path.substr(0, start)))) return false;
  // Each backslash from start on ends one prefix to create: "C:\a\b" with start 3 makes "C:\a"
  // here, and the full path follows after the loop.
  for (std::size_t at = path.find(u'\\', start); at != std::u16string_view::npos; at = path.find(u'\\', at + 1)) {
    // A leading backslash would give an empty prefix.
    if (at == 0) continue;
    const std::string prefix = Native(path.substr(0, at));
    // Creation also fails for a folder that exists already or that another process has just made,
    // so failure counts only if no folder is there afterwards.
    if (!CreateDirectoryA(prefix.c_str(), nullptr) && !IsFolder(prefix)) return false;
  }
  return CreateDirectoryA(whole.c_str(), nullptr) || IsFolder(whole);
}

bool CreateFolderChain(const IAbsoluteFilePath& path) {
  // Starting after the root means that the root is only checked, not created.
  return CreateFolderChain(path.GetPath(), static_cast<std::size_t>(path.GetRootLength()));
}

LocalFileStamp GetLocalFileStamp(std::u16string_view path) {
  struct stat info {};
  if (::lstat(Native(path).c_str(), &info) != 0) throw static_cast<long>(qv::sys::SetLastErrorFromErrno(errno));
  return {static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtime)};
}

namespace {

bool Exists(std::u16string_view path) {
  struct stat info {};
  return ::lstat(Native(path).c_str(), &info) == 0;
}

bool TimeDiffers(std::int64_t local, std::int64_t server) {
  // The distance counts in both directions, so a local copy newer than the server's differs just
  // as an older one does.
  const std::int64_t difference = local > server ? local - server : server - local;
  return difference >= 2;
}

}  // namespace

bool IsLocalFileOutdated(std::u16string_view path, std::int64_t serverTime) {
  // Existence is settled first because GetLocalFileStamp would throw for a missing file.
  if (!Exists(path)) return true;
  return TimeDiffers(GetLocalFileStamp(path).time, serverTime);
}

bool IsLocalFileChanged(std::u16string_view path, std::int64_t serverTime, std::uint64_t serverSize) {
  if (!Exists(path)) return false;
  const LocalFileStamp stamp = GetLocalFileStamp(path);
  return stamp.size != serverSize || TimeDiffers(stamp.time, serverTime);
}

std::uint64_t FileTimeToUnixTime(std::uint64_t fileTime) {
  // The constant is the distance from 1601 to 1970 in 100-nanosecond steps. The subtraction is
  // unsigned, so the time must not lie before 1970; fractions of a second are dropped, and
  // 116444736010000000 gives 1.
  return (fileTime - 116444736000000000ULL) / 10000000ULL;
}

DATE TimeString2DATE(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts {};
  if (::localtime_r(&time, &parts) == nullptr) {
    ThrowServerException("NAuxiliary::TimeString2DATE", E_INVALIDARG, u"'%u'", {DecimalText(seconds)});
  }
  const long long year = parts.tm_year + 1900LL;
  const int month = parts.tm_mon + 1;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays. February gains a day in leap years, and a leap
  // second (60) is refused.
  const bool valid = year <= 9999 && month >= 1 && month <= 12 && parts.tm_mday >= 1 &&
                     parts.tm_mday <= kDays[month - 1] + (month == 2 && IsLeapYear(static_cast<int>(year))) &&
                     parts.tm_hour <= 23 && parts.tm_min <= 59 && parts.tm_sec <= 59;
  if (!valid) {
    ThrowServerException("NAuxiliary::TimeString2DATE", E_INVALIDARG, u"'(%d/%d/%d  %d:%d:%d)'",
                         {DecimalText(year), DecimalText(month), DecimalText(parts.tm_mday), DecimalText(parts.tm_hour),
                          DecimalText(parts.tm_min), DecimalText(parts.tm_sec)});
  }
  // Day 0 of an OLE date is 30 December 1899, 25569 days before 1970.
  const long long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(parts.tm_mday)) + 25569;
  // The time of day becomes a part of one day: 18:00 is 64800 / 86400 = 0.75.
  const double fraction = (parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec) / 86400.0;
  // In an OLE date the fraction counts away from zero even before day 0, so 06:00 on day -2 is
  // -2.25, not -1.75.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

}  // namespace NAuxiliary
