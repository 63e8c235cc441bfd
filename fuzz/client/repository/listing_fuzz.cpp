// Reads arbitrary text as a server's repository listing: reading must end,
// and a name the check lets through must be a relative path that stays
// below the folder (no root, drive, stream or parent step).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/files/exception.h"
#include "client/entities/defects/repository/repository_listing.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text =
      qv::text::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  for (const repository::ListedEntry& entry : repository::ReadListing(CBstr(text))) {
    try {
      const std::u16string name = repository::ContainedName(entry.name, "fuzz");
      Check(!name.empty());
      Check(name.front() != u'\\' && name.front() != u'/');
      Check(name.find(u':') == std::u16string::npos);
      // No component made of dots only, which would climb out.
      std::size_t start = 0;
      while (start <= name.size()) {
        std::size_t end = name.find_first_of(u"\\/", start);
        if (end == std::u16string::npos) end = name.size();
        const std::u16string_view part(name.data() + start, end - start);
        Check(part.empty() || part.find_first_not_of(u'.') != std::u16string_view::npos || part == u".");
        start = end + 1;
      }
    } catch (const NAuxiliary::CServerException&) {
    }
  }
  return 0;
}
