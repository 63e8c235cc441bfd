/*
 * Passes user-visible text through an optional dictionary function, then title and marker
 * replacement. Formats are filled last, so argument texts are neither translated nor searched for
 * markers.
 */
#include "shared/text/translate.h"

#include <atomic>

#include "shared/text/newline.h"

namespace qv::shared {
namespace {

std::atomic<DictionaryLookup> g_lookup{nullptr};

}  // namespace

void SetDictionaryLookup(DictionaryLookup lookup) { g_lookup.store(lookup); }

std::string Translate(std::string_view text) {
  // Loaded once, so the null test and the call use the same pointer.
  const DictionaryLookup lookup = g_lookup.load();
  if (lookup == nullptr) return ReplaceTitlesAndNewLines(text);
  return ReplaceTitlesAndNewLines(lookup(text));
}

std::string TranslateFmt(std::string_view format, std::initializer_list<FormatArg> args) {
  return FormatText(Translate(format), args);
}

std::u16string ReplaceTitlesAndNewLinesFmt(std::u16string_view format, std::initializer_list<FormatArgW> args) {
  return FormatText(ReplaceTitlesAndNewLines(format), args);
}

}  // namespace qv::shared
