/*
 * Keeps a clipboard in process memory: a two-way table between format names and numbers, and one
 * text per format number. A format has to be registered before a text can be placed under it. The
 * public functions share one Clipboard and hold its lock while they work on it, so each call is a
 * single step to other threads.
 */
#include "platform/clipboard/clipboard.h"

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/text/case.h"

namespace qv::clip {
namespace {

struct Clipboard {
  std::mutex lock;
  std::unordered_map<std::u16string, UINT, text::NoCaseHash, text::NoCaseEqual> numbers;
  // Only appended to, so a number once given keeps its index.
  std::vector<std::u16string> names;  // by number - kFirstRegisteredFormat
  std::map<UINT, std::u16string> contents;

  bool IsRegistered(UINT format) const {
    // For a smaller format the first test ends the check before the unsigned subtraction can wrap.
    return format >= kFirstRegisteredFormat && format - kFirstRegisteredFormat < names.size();
  }
};

// Lives until the process ends: other modules' static objects may still
// copy or paste while this library's statics go.
Clipboard& TheClipboard() {
  static Clipboard* const clipboard = new Clipboard();
  return *clipboard;
}

}  // namespace

UINT RegisterClipboardFormat(std::u16string_view name) {
  if (name.empty()) return 0;
  Clipboard& clipboard = TheClipboard();
  const std::lock_guard guard(clipboard.lock);
  const auto found = clipboard.numbers.find(name);
  if (found != clipboard.numbers.end()) return found->second;
  // Worked out before the name is appended: with two names held, the third gets 0xC000 + 2 =
  // 0xC002.
  const UINT number = kFirstRegisteredFormat + static_cast<UINT>(clipboard.names.size());
  clipboard.names.emplace_back(name);
  clipboard.numbers.emplace(std::u16string(name), number);
  return number;
}

std::u16string GetClipboardFormatName(UINT format) {
  Clipboard& clipboard = TheClipboard();
  const std::lock_guard guard(clipboard.lock);
  return clipboard.IsRegistered(format) ? clipboard.names[format - kFirstRegisteredFormat] : std::u16string();
}

void EmptyClipboard() {
  Clipboard& clipboard = TheClipboard();
  const std::lock_guard guard(clipboard.lock);
  // Registrations stay, so numbers handed out earlier still work.
  clipboard.contents.clear();
}

bool SetClipboardText(UINT format, std::u16string_view text) {
  Clipboard& clipboard = TheClipboard();
  const std::lock_guard guard(clipboard.lock);
  if (!clipboard.IsRegistered(format)) return false;
  clipboard.contents[format] = std::u16string(text);
  return true;
}

bool ReplaceClipboardText(UINT format, std::u16string_view text) {
  Clipboard& clipboard = TheClipboard();
  const std::lock_guard guard(clipboard.lock);
  if (!clipboard.IsRegistered(format)) return false;
  clipboard.contents.clear();
  clipboard.contents[format] = std::u16string(text);
  return true;
}

// Returns a copy made under the lock. An empty text placed earlier comes back as an empty string,
// not as none.
std::optional<std::u16string> GetClipboardText(UINT format) {
  Clipboard& clipboard = TheClipboard();
  const std::lock_guard guard(clipboard.lock);
  const auto found = clipboard.contents.find(format);
  if (found == clipboard.contents.end()) return std::nullopt;
  return found->second;
}

}  // namespace qv::clip
