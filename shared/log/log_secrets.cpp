#include "shared/log/log_secrets.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/text/utf.h"
#include "platform/locks/ranked.h"

namespace qv::shared {
namespace {

// A value as a quoted record value writes it: backslash and double quote
// escaped.
std::string Escaped(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (char c : value) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

struct Entry {
  std::string value;
  std::size_t count;
  std::uint64_t order;  // when it was first registered
};

struct Registry {
  std::vector<Entry> entries;
  std::vector<std::string> longestFirst;
  std::uint64_t nextOrder = 0;

  // Every form a value takes in logged text, longest first, made once here
  // rather than for every line.
  void Rebuild() {
    longestFirst.clear();
    longestFirst.reserve(entries.size());
    for (const Entry& e : entries) {
      longestFirst.push_back(e.value);
      const std::string once = Escaped(e.value);
      if (once == e.value) continue;
      longestFirst.push_back(once);
      longestFirst.push_back(Escaped(once));
    }
    std::sort(longestFirst.begin(), longestFirst.end(), [](const std::string& a, const std::string& b) {
      return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    longestFirst.erase(std::unique(longestFirst.begin(), longestFirst.end()), longestFirst.end());
  }
};

// In static storage and never destroyed: a link released while the process
// ends still forgets its secrets, and a module unloaded leaves no block
// behind (the lists hold memory only while secrets are registered).
Registry& TheRegistry() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* const registry = new (storage) Registry;
  return *registry;
}

bool LongEnough(std::string_view secret) { return qv::text::Utf8ToUtf16(secret).size() >= 4; }

}  // namespace

namespace detail {
qv::locks::Mutex& LogSecretMutex() {
  alignas(qv::locks::Mutex) static unsigned char storage[sizeof(qv::locks::Mutex)];
  static qv::locks::Mutex* const mutex = new (storage) qv::locks::Mutex(qv::locks::Rank::kLogSecrets, "log secrets registry");
  return *mutex;
}
const std::vector<std::string>& LogSecretValues() { return TheRegistry().longestFirst; }
}  // namespace detail

void RegisterLogSecret(std::string_view secret) {
  if (!LongEnough(secret)) return;
  std::lock_guard<qv::locks::Mutex> hold(detail::LogSecretMutex());
  Registry& r = TheRegistry();
  for (Entry& e : r.entries) {
    if (e.value == secret) {
      ++e.count;
      return;
    }
  }
  if (r.entries.size() >= kLogSecretLimit) {
    const auto oldest = std::min_element(r.entries.begin(), r.entries.end(),
                                         [](const Entry& a, const Entry& b) { return a.order < b.order; });
    r.entries.erase(oldest);
  }
  r.entries.push_back({std::string(secret), 1, r.nextOrder++});
  r.Rebuild();
}

void RegisterLogSecret(std::u16string_view secret) { RegisterLogSecret(qv::text::Utf16ToUtf8(secret)); }

void ForgetLogSecret(std::string_view secret) {
  std::lock_guard<qv::locks::Mutex> hold(detail::LogSecretMutex());
  Registry& r = TheRegistry();
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
    if (it->value != secret) continue;
    if (--it->count == 0) {
      r.entries.erase(it);
      r.Rebuild();
      // An emptied list gives its memory back (erasing keeps it): a module
      // unloaded with its registry in static storage leaves no block behind.
      if (r.entries.empty()) {
        std::vector<Entry>().swap(r.entries);
        std::vector<std::string>().swap(r.longestFirst);
      }
    }
    return;
  }
}

void ForgetLogSecret(std::u16string_view secret) { ForgetLogSecret(qv::text::Utf16ToUtf8(secret)); }

std::size_t LogSecretCount() {
  std::lock_guard<qv::locks::Mutex> hold(detail::LogSecretMutex());
  return TheRegistry().entries.size();
}

LogSecrets::~LogSecrets() { ForgetAll(); }

void LogSecrets::Add(std::string_view secret) {
  if (!LongEnough(secret)) return;
  RegisterLogSecret(secret);
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  values_.emplace_back(secret);
}

void LogSecrets::Add(std::u16string_view secret) { Add(qv::text::Utf16ToUtf8(secret)); }

void LogSecrets::ForgetAll() {
  std::vector<std::string> values;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    values.swap(values_);
  }
  for (const std::string& value : values) ForgetLogSecret(value);
}

}  // namespace qv::shared
