// A customization cache file is whatever lies in the cache folder: any
// bytes must read as a text or as nothing, without reading past them or
// allocating more than the file can hold; a text read back must be the
// one a sound file of the same key would give, and the sections read from
// the text must not run past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/entities/customization/cache_file.h"
#include "client/entities/customization/section_data.h"

namespace {

constexpr std::string_view kKey = "(6c1f0e2d-7a3b-4c59-8d6e-0f1a2b3c4d5e)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const CBstr text = qv::customization::DecodeCacheFile(kKey, bytes);
  if (!text.IsEmpty() && qv::customization::DecodeCacheFile(kKey, qv::customization::EncodeCacheFile(kKey, text)).Str() !=
                             text.Str()) {
    std::abort();
  }
  // The same bytes as a section's DATA text, under every convention.
  const CBstr data16(std::u16string(bytes.begin(), bytes.end()));
  for (const auto convention : {qv::customization::HeaderConvention::kNamed,
                                qv::customization::HeaderConvention::kPositional,
                                qv::customization::HeaderConvention::kReversed}) {
    qv::customization::SectionData rows(data16, convention);
    for (int i = 0; i < 64 && rows.Next(); ++i) {
      for (const CBstr& column : rows.Columns()) rows.Value(column.View());
    }
  }
  return 0;
}
