#pragma once
// Every text the second code base shows, raises or stores for a user goes
// through Translate: the dictionary of the user-interface language (when
// one is installed), then title replacement and line-break markers.
#include <initializer_list>
#include <string>
#include <string_view>

#include "shared/text/format.h"

namespace qv::shared {

// The dictionary lookup of the UI language: returns the translation, or the
// text itself when the dictionary has none. The language start-up installs
// it once; without one, texts come back unchanged.
using DictionaryLookup = std::string (*)(std::string_view text);
void SetDictionaryLookup(DictionaryLookup lookup);

std::string Translate(std::string_view text);
// Translate the format first, then fill it (format.h).
std::string TranslateFmt(std::string_view format, std::initializer_list<FormatArg> args);

// The UTF-16 build has no dictionary: its translation is title replacement
// and line-break markers only.
std::u16string ReplaceTitlesAndNewLinesFmt(std::u16string_view format, std::initializer_list<FormatArgW> args);

}  // namespace qv::shared
