/*
 * Keeps the legacy server's creation time-out as text in the current user's registry and converts
 * it from seconds to milliseconds. Reading passes the stored text through the parser; writing
 * stores decimal text the parser accepts. Out-of-range numbers are clamped rather than wrapped.
 */
#include "flatapi/legacy/connection_timeout.h"

#include <charconv>
#include <climits>
#include <string>

#include "platform/registry/registry.h"
#include "shared/settings/product_settings.h"

namespace qv::flatapi {
namespace {

bool WriteValue(std::string_view text) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSharedComponentsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::string value(text);
  const bool written = RegSetValueExA(key, kConnectionTimeoutValue, 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

}  // namespace

int ConnectionTimeoutMsFromText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return -1;
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  text = text.substr(first, last - first + 1);
  // from_chars accepts a minus sign but no plus, so a leading plus is dropped here.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  long long seconds = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || parsed.ec == std::errc::invalid_argument || parsed.ptr != text.data() + text.size()) return -1;
  // On overflow from_chars leaves seconds at 0, so the sign has to come from the text: twenty
  // nines give INT_MAX, the same with a minus gives -1.
  if (parsed.ec == std::errc::result_out_of_range) return seconds < 0 || text[0] == '-' ? -1 : INT_MAX;
  if (seconds <= 0) return static_cast<int>(seconds > INT_MIN / 1000 ? seconds * 1000 : -1);
  // The limit is 2147483 seconds: 30 gives 30000, while 2147484 would overflow int and gives
  // INT_MAX.
  return seconds > INT_MAX / 1000 ? INT_MAX : static_cast<int>(seconds * 1000);
}

int ReadConnectionTimeoutMs() {
  std::string text;
  if (!qv::shared::RegReadString(HKEY_CURRENT_USER, kSharedComponentsKey, kConnectionTimeoutValue, text)) {
    WriteValue("-1");
    return -1;
  }
  return ConnectionTimeoutMsFromText(text);
}

bool WriteConnectionTimeoutSeconds(int seconds) { return WriteValue(std::to_string(seconds)); }

}  // namespace qv::flatapi
