/*
 * Gives tests surroundings they can change and then put back: a log sink that records lines, a
 * folder that is deleted again, and a registry rooted in such a folder. Each fixture takes effect
 * in its constructor and is undone in its destructor, so two log captures must end in the reverse
 * of the order they began. The registry setters share one helper, which creates the key, writes
 * one value and throws when either step fails. The request builder stands apart and holds no
 * state.
 */
#include "tests/transport/http/test_support.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "shared/frec/file_rec.h"

namespace qv::transport::testing {

LogCapture::LogCapture() {
  // The sink keeps a bare pointer to this object, which therefore must not move or end before the
  // destructor puts the previous sink back.
  previous_ = SetHttpLogSink([this](HttpLogLevel, std::u16string_view line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
  });
}

LogCapture::~LogCapture() { SetHttpLogSink(previous_); }

std::vector<std::u16string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::size_t LogCapture::Count(std::u16string_view prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const std::u16string& line : lines_) {
    // A line shorter than the prefix compares as different, and an empty prefix counts every line.
    if (line.compare(0, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

bool LogCapture::Contains(std::u16string_view text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::u16string& line : lines_) {
    if (line.find(text) != std::u16string::npos) return true;
  }
  return false;
}

bool LogCapture::Contains(std::string_view utf8) const { return Contains(text::Utf8ToUtf16(utf8)); }

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the path
  // is taken only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-http-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

// folder_ is declared before root_, so the folder exists when the variable is set and outlives it
// at the end.
ScopedRegistry::ScopedRegistry() : root_("QV_REGISTRY_ROOT", folder_.Path()) { registry::ResetForTesting(); }

ScopedRegistry::~ScopedRegistry() {
  registry::ResetForTesting();
}

namespace {

void SetValue(HKEY root, std::u16string_view key, std::u16string_view name, DWORD type, const BYTE* data,
              DWORD size) {
  HKEY handle = nullptr;
  const std::u16string path(key);
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create a registry key");
  }
  const std::u16string valueName(name);
  const LSTATUS status = RegSetValueExW(handle, valueName.c_str(), 0, type, data, size);
  // Closed before the status is looked at, so that the throw does not leak the handle.
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS) throw std::runtime_error("cannot set a registry value");
}

}  // namespace

void ScopedRegistry::SetString(HKEY root, std::u16string_view key, std::u16string_view name,
                               std::u16string_view value) {
  const std::u16string text(value);
  // The size is in bytes and includes the terminating zero: "ok" gives (2 + 1) * 2 = 6.
  SetValue(root, key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

void ScopedRegistry::SetDword(HKEY root, std::u16string_view key, std::u16string_view name, std::uint32_t value) {
  SetValue(root, key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void ScopedRegistry::SetBinary(HKEY root, std::u16string_view key, std::u16string_view name,
                               const std::vector<std::uint8_t>& bytes) {
  SetValue(root, key, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void ScopedRegistry::SetWeb(std::u16string_view name, std::u16string_view value, std::u16string_view section) {
  SetString(HKEY_CURRENT_USER, u"Software\\Pellanor Interactive\\Quorvane\\" + std::u16string(section), name, value);
}

void ScopedRegistry::SetWebDword(std::u16string_view name, std::uint32_t value) {
  SetDword(HKEY_CURRENT_USER, u"Software\\Pellanor Interactive\\Quorvane\\WEB", name, value);
}

std::string RequestBody(std::u16string_view function, std::u16string_view guid) {
  shared::TQvFileRecW rec(true);
  const std::u16string values[] = {u"0:conststr:" + std::u16string(function), u"0:conststr:" + std::u16string(guid),
                                   u"0:int:1", u"0:int:-1", u"0:conststr:", u"0:int:-1", u"0:pint:0"};
  // Each value is stored under its position, so the function is attribute "0" and the guid
  // attribute "1"; reordering the array changes the record.
  for (std::size_t i = 0; i < std::size(values); ++i) {
    rec.AddAttr(text::Utf8ToUtf16(std::to_string(i)), values[i]);
  }
  return text::Utf16ToUtf8(rec.RecordText());
}

}  // namespace qv::transport::testing
