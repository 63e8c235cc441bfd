#pragma once
// The version block of ZephClient: the translations it is written in and,
// per translation, its version strings, looked up by the keys of the
// desktop platform ("\StringFileInfo\040904B0\FileVersion"). Shared
// libraries here carry no version resource, so the block is built into the
// library from the build's configured version.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"

struct VersionTranslation {
  WORD language;
  WORD codePage;
};

struct CVersionBlock {
  std::vector<VersionTranslation> translations;
  std::map<std::u16string, std::u16string, std::less<>> strings;

  // Null when the block has no such string.
  const std::u16string* Query(std::u16string_view key) const;
};

// "\StringFileInfo\<language><code page>\FileVersion", each as four
// upper-case hexadecimal digits.
std::u16string FileVersionKey(const VersionTranslation& translation);

// The block of this library.
const CVersionBlock* ModuleVersionBlock();
