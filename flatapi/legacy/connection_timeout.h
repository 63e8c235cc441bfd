#pragma once
// The time-out of creating the legacy flat-API server, a setting shared
// with the maker's other components: "ConnectionTimeout(sec)" under
// HKEY_CURRENT_USER "Software\Pellanor Interactive\SharedComponents".
#include <string_view>

namespace qv::flatapi {

inline constexpr char kSharedComponentsKey[] = "Software\\Pellanor Interactive\\SharedComponents";
inline constexpr char kConnectionTimeoutValue[] = "ConnectionTimeout(sec)";

// The time-out in milliseconds; 0 or less means none. A missing value is
// created as "-1"; a blank value, a text that is no decimal integer, 0 and
// negative numbers mean none. A number of seconds whose milliseconds do
// not fit the result gives the largest time-out that does.
int ReadConnectionTimeoutMs();

// Stores the seconds as their decimal text (creating the key when it is
// missing); a later creation reads them again. False when the registry
// cannot be written.
bool WriteConnectionTimeoutSeconds(int seconds);

// The milliseconds a stored text means (the rule above).
int ConnectionTimeoutMsFromText(std::string_view text);

}  // namespace qv::flatapi
