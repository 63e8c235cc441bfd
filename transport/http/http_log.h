#pragma once
// Where the HTTP component, the proxy getter, the certificate store and the
// cookie store write their debug lines: the transport's debug log, unless a
// sink is installed instead (tests read the lines that way). Callers never
// pass secrets: passwords are written as "******" and cookie values as "***"
// before a line gets here (and the log masks what it recognises on top).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::transport {

enum class HttpLogLevel { kInfo, kError };

using HttpLogSink = std::function<void(HttpLogLevel level, std::u16string_view line)>;

// Installs a sink (an empty one goes back to the transport's log) and
// returns the previous one. Safe to call while other threads log.
HttpLogSink SetHttpLogSink(HttpLogSink sink);
// False when a line would go nowhere, so that callers can skip building it.
bool HttpLogEnabled();
void HttpLog(std::u16string_view line);
void HttpLogError(std::u16string_view line);

// Pieces for building lines.
std::u16string LogNumber(std::int64_t value);
// Eight upper-case hexadecimal digits, as "%.8x" with upper case.
std::u16string LogHex8(std::uint32_t value);
std::u16string LogBool(bool value);  // "True" / "False"
std::u16string LogText(std::string_view utf8);

}  // namespace qv::transport
