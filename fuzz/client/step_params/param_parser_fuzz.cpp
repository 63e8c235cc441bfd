// Step texts come from other users and from the server: any text (UTF-16,
// little-endian units after a first byte of settings) must parse and
// evaluate without reading past it, with entries that hold names, and a
// replacement that changes nothing while no parameter has a value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/entities/test_plan/step_params/base_param_object.h"
#include "client/entities/test_plan/step_params/param_parser.h"
#include "client/core/xmlset/gen_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::u16string text;
  for (std::size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));

  using namespace qv::test_plan;
  ParserSettings settings;
  settings.maxNameLength = (flags & 1) ? 8 : -1;
  settings.wholeReplacement = (flags & 2) != 0;
  settings.markers = (flags & 4) ? MarkerChoice::kConfigured : MarkerChoice::kByText;
  settings.startMarker = (flags & 8) ? u"<%" : u"{";
  settings.endMarker = (flags & 8) ? u"%>" : u"}";
  settings.typeSeparator = (flags & 16) ? u"" : u"?";
  settings.defaultType = u"Text";
  CParamParser parser;
  parser.Configure(settings);
  const std::u16string prefix = (flags & 32) ? u"12" : u"";
  parser.ParseText(text, text.substr(text.size() / 2), (flags & 64) != 0, prefix);
  // Nothing has a value yet: nothing may change.
  std::u16string untouched = text;
  parser.ReplaceParameters(untouched, prefix);
  if (untouched != text) std::abort();
  for (std::size_t i = 0; i < parser.Count(); ++i) {
    if (parser.At(i).name.empty()) std::abort();
    // Every other parameter gets its own name as its value.
    if (i % 2 == 0) parser.SetParamValue(parser.At(i).name, parser.At(i).name);
  }
  std::u16string evaluated = text;
  if (!parser.ReplaceParameters(evaluated, prefix) && evaluated.empty()) std::abort();  // what is unresolved stays
  try {
    CheckParamText(text);
  } catch (const CGenException&) {
  }
  return 0;
}
