// Reads arbitrary text as a path and as filter and transfer-filter texts,
// as they come from callers and the server. The reader may refuse a text
// only with the library's exception, must always move forward, and a path
// it normalised must read back to itself; a path the containment rule
// takes must never climb.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/files/exception.h"
#include "client/core/files/explore_filter.h"
#include "client/core/files/file_path.h"
#include "client/core/files/filter_parser.h"
#include "platform/files/containment.h"
#include "platform/text/utf.h"

namespace {

using namespace NAuxiliary;

void Check(bool condition) {
  if (!condition) std::abort();
}

void Paths(const std::u16string& text) {
  CFilePath path;
  try {
    path.Set(text);
  } catch (const CServerException&) {
    return;
  }
  CFilePath again;
  again.Set(path.GetPath());
  Check(again.GetPath() == path.GetPath());
  Check(again.suffixLengths == path.suffixLengths);
  Check(path.suffixLengths.size() == static_cast<std::size_t>(path.ComponentCount()) + 1);
  if (qv::sys::CheckRelativePath(text) == qv::sys::PathRefusal::kNone) {
    Check(path.kind == kPathRelative && path.upLevels == 0);
  }
}

void Filters(const std::u16string& text) {
  std::size_t position = 0;
  try {
    while (position < text.size()) {
      CFileExploreFilter filter;
      const std::size_t next = CFilterParser::ParseFilter(text, position, filter);
      Check(next > position && next <= text.size());
      position = next;
      Check(filter.GetText().size() >= 2);
    }
  } catch (const CServerException&) {
  }
}

void Transfers(const std::u16string& text, bool upload) {
  std::size_t position = 0;
  try {
    do {
      CFileExploreFilter client;
      CFileExploreFilter server;
      const std::size_t next = CFilterParser::ParseFilter(text, position, upload, client, server);
      Check(next <= text.size() && (next > position || text.empty()));
      position = next;
    } while (position < text.size());
  } catch (const CServerException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = qv::text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  Paths(text);
  Filters(text);
  Transfers(text, true);
  Transfers(text, false);
  return 0;
}
