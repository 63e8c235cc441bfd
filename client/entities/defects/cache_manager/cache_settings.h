#pragma once
// The cache manager's settings: the keys of section "Qv-Cache-Manager" of
// the client ini file. Values are read as text; a missing or empty key
// takes its default.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/automation/types.h"

class CIniFile;

namespace qv::defects {

inline constexpr std::u16string_view kCacheManagerSection = u"Qv-Cache-Manager";
inline constexpr LONGLONG kDefaultCleanupPeriod = 3600;
// Below this many MiB no sweep is made.
inline constexpr ULONGLONG kSmallestCacheLimitMegabytes = 50;

// Whether the manager may be made: the section exists and Enable is
// neither empty nor 0.
bool CacheManagerEnabled(const CIniFile& ini);

// Whether a sweep is due at `nowSeconds` (Unix time): always without the
// section or without a LastRunTime (or one of 0); else once CleanupPeriod
// seconds have passed since it.
bool SweepIsDue(const CIniFile& ini, LONGLONG nowSeconds);

// The size limit in MiB: MaxSizeInMega (unsigned 32-bit) when set, else 5 %
// of the volume (whole hundreds of MiB of its total bytes, times 5).
ULONGLONG CacheLimitMegabytes(const CIniFile& ini, ULONGLONG volumeTotalBytes);

// Stores the low 32 bits of the Unix time as 8 lower-case hexadecimal
// digits as LastRunTime, in memory and in the ini file.
void StoreLastRunTime(CIniFile& ini, LONGLONG nowSeconds);

// The leading decimal number of a text (blanks and a sign allowed), 0
// without digits; what the settings' numbers are read with.
LONGLONG DecimalSetting(std::u16string_view text);
// The leading hexadecimal number of a text, 0 without digits.
ULONGLONG HexadecimalSetting(std::u16string_view text);

}  // namespace qv::defects
