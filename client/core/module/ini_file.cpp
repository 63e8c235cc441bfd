/*
 * Holds the sections of an ini file in memory, guarded by a shared mutex so that many threads can
 * read at once. ReadIniFile parses into local maps without the lock and takes it only to merge the
 * result, so a failed read changes nothing. SetValue stays in memory, while WriteValue also writes
 * to the file that was last read successfully.
 */
#include "client/core/module/ini_file.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

#include "client/core/text/wide_space.h"
#include "platform/files/path_conversion.h"
#include "platform/ini/profile.h"
#include "platform/text/utf.h"
#include "platform/locks/ranked.h"

namespace {

// Returns a view into the caller's text, so the result must be copied before that text changes.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && qv::core::IsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && qv::core::IsWideSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

CIniFile::~CIniFile() = default;

bool CIniFile::ReadIniFile(WideArg path) {
  const std::string native = qv::sys::ToNativePath(qv::text::Utf16ToUtf8(path.View()));
  std::ifstream file(native, std::ios::binary);
  if (!file) return false;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;

  Sections read;
  Section pending;
  std::u16string current;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::u16string line = qv::text::Utf8ToUtf16(std::string_view(bytes).substr(start, end - start));
    start = end + 1;

    // Everything from the first semicolon is dropped, also inside a value: "Path=a;b" is read as
    // "a".
    if (const std::size_t comment = line.find(u';'); comment != std::u16string::npos) line.resize(comment);
    const std::size_t open = line.find(u'[');
    const std::size_t close = line.rfind(u']');
    if (open != std::u16string::npos && close != std::u16string::npos) {
      // Pending keys belong to the section that ends here. Those read while no section is named
      // stay pending and join the next named one: "a=1", "[S]", "b=2" puts both keys in S.
      if (!current.empty()) {
        read[current] = std::move(pending);
        // A moved-from container has no specified content, so it is emptied explicitly.
        pending.clear();
      }
      current = close > open ? line.substr(open + 1, close - open - 1) : std::u16string();
    }
    // A header line is searched for a key as well, so "[S] a=1" opens S and stores a in it.
    if (const std::size_t equals = line.find(u'='); equals != std::u16string::npos) {
      const std::u16string key(Trim(std::u16string_view(line).substr(0, equals)));
      pending[key] = std::u16string(Trim(std::u16string_view(line).substr(equals + 1)));
    }
  }
  if (!current.empty()) read[current] = std::move(pending);

  std::unique_lock<qv::locks::SharedMutex> hold(mutex_);
  // A section in the file replaces the one in memory whole, including values set since; sections
  // the file lacks are kept.
  for (auto& [name, section] : read) sections_[name] = std::move(section);
  path_ = std::u16string(path.View());
  return true;
}

// A missing section, a missing key and an empty value all give an empty text.
CBstr CIniFile::GetValue(WideArg section, WideArg key) const {
  std::shared_lock<qv::locks::SharedMutex> hold(mutex_);
  const auto s = sections_.find(section.View());
  if (s == sections_.end()) return CBstr();
  const auto k = s->second.find(key.View());
  return k == s->second.end() ? CBstr() : CBstr(std::u16string_view(k->second));
}

void CIniFile::SetValue(WideArg section, WideArg key, WideArg value) {
  std::unique_lock<qv::locks::SharedMutex> hold(mutex_);
  auto s = sections_.find(section.View());
  if (s == sections_.end()) s = sections_.emplace(std::u16string(section.View()), Section()).first;
  auto k = s->second.find(key.View());
  if (k == s->second.end()) {
    s->second.emplace(std::u16string(key.View()), std::u16string(value.View()));
  } else {
    k->second = std::u16string(value.View());
  }
}

bool CIniFile::WriteValue(WideArg section, WideArg key, WideArg value) {
  // The value in memory changes even when the result is false because no file was read or the
  // write failed.
  SetValue(section, key, value);
  std::u16string path;
  {
    std::shared_lock<qv::locks::SharedMutex> hold(mutex_);
    // Copied so that the lock is not held during the file write.
    path = path_;
  }
  if (path.empty()) return false;
  // The profile call needs terminated strings, which a view does not promise.
  const std::u16string sectionText(section.View());
  const std::u16string keyText(key.View());
  const std::u16string valueText(value.View());
  return WritePrivateProfileStringW(sectionText.c_str(), keyText.c_str(), valueText.c_str(), path.c_str()) != FALSE;
}

bool CIniFile::IniSectionExists(WideArg section) const {
  std::shared_lock<qv::locks::SharedMutex> hold(mutex_);
  return sections_.find(section.View()) != sections_.end();
}

void CIniFile::SetCurrentSection(WideArg section) {
  std::unique_lock<qv::locks::SharedMutex> hold(mutex_);
  currentSection_ = std::u16string(section.View());
}

CBstr CIniFile::GetCurrentSection() const {
  std::shared_lock<qv::locks::SharedMutex> hold(mutex_);
  return CBstr(std::u16string_view(currentSection_));
}

CBstr CIniFile::GetClientIniValue(WideArg key) const {
  std::u16string section;
  {
    std::shared_lock<qv::locks::SharedMutex> hold(mutex_);
    section = currentSection_;
  }
  // GetValue takes the same mutex, which a thread must not lock twice, so the block above has to
  // end first.
  return GetValue(section, key);
}

CIniFile& ClientIni() {
  // Lives until the process ends: readers on other threads may still look
  // at it while the module unloads.
  static CIniFile* ini = new CIniFile();
  return *ini;
}
