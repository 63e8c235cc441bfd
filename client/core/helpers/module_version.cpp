/*
 * Builds one version block on first use and looks up texts in it; FileVersionKey makes the keys
 * both for storing and for finding an entry.
 */
#include "client/core/helpers/module_version.h"

#include <cstdio>

#include "platform/text/utf.h"

// The result points into the map, so it lasts only as long as the block and that entry do.
const std::u16string* CVersionBlock::Query(std::u16string_view key) const {
  const auto found = strings.find(key);
  return found == strings.end() ? nullptr : &found->second;
}

std::u16string FileVersionKey(const VersionTranslation& translation) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%04X%04X", static_cast<unsigned>(translation.language),
                static_cast<unsigned>(translation.codePage));
  return u"\\StringFileInfo\\" + qv::text::Utf8ToUtf16(hex) + u"\\FileVersion";
}

const CVersionBlock* ModuleVersionBlock() {
  // Initialized once even when threads race here.
  static const CVersionBlock block = [] {
    // US English, Unicode: the one translation the library is written in.
    const VersionTranslation english{0x0409, 0x04B0};
    CVersionBlock b;
    b.translations.push_back(english);
    b.strings.emplace(FileVersionKey(english), qv::text::Utf8ToUtf16(QV_CLIENT_FILE_VERSION));
    return b;
  }();
  return &block;
}
