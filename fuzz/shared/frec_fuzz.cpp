// Reads arbitrary text as records in both builds and checks that the reader
// stays inside its input, always ends, and that every record it accepts is
// written and read back unchanged.
//
// Input: the first byte chooses the build (bit 1: UTF-16, the rest read as
// little-endian units) and the length-prefix mode (bit 0); the rest is the
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared/frec/file_rec.h"
#include "shared/text/dbcs.h"
#include "shared/text/exception.h"

namespace {

template <typename Ch>
bool NameSurvivesWriting(const std::basic_string<Ch>& name) {
  if (name.empty()) return false;
  const Ch first = name[0];
  if (first == Ch(' ') || (first >= Ch(9) && first <= Ch(13))) return false;
  for (Ch c : name) {
    switch (c) {
      case Ch(','): case Ch(':'): case Ch('{'): case Ch('}'): case Ch('\r'): case Ch('\n'): case Ch('\t'):
      case Ch('\\'): case Ch('"'): case Ch(0):
        return false;
      default:
        break;
    }
  }
  return true;
}

template <typename Ch>
void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename Ch>
void RoundTrip(const qv::shared::TQvRecordT<Ch>& record, bool mode) {
  qv::shared::TQvFileRecT<Ch> writer(mode);
  writer.OpenString({});
  bool names_survive = true;
  for (int i = 0; i < record.Count(); ++i) {
    const auto& item = record.ItemAt(i);
    writer.AddAttr(item.name, item.value);
    names_survive = names_survive && NameSurvivesWriting(item.name);
    // Lookup agrees with the first-of-equal-names rule.
    const int first = record.IndexOf(item.name);
    Check<Ch>(first >= 0 && first <= i);
  }
  writer.WriteRecord();
  qv::shared::TQvFileRecT<Ch> reader(mode);
  reader.OpenString(writer.GetString());
  if (!names_survive) {
    // A name holding a delimiter is written bare and cannot come back the
    // same; the text must still be read safely.
    try {
      while (reader.ReadRecord()) {
      }
    } catch (const qv::shared::Exception&) {
    }
    return;
  }
  Check<Ch>(reader.ReadRecord());
  Check<Ch>(reader.AttrCount() == record.Count());
  for (int i = 0; i < record.Count(); ++i) {
    const auto& original = record.ItemAt(i);
    const auto& again = reader.Record().ItemAt(i);
    Check<Ch>(again.value == original.value);
    Check<Ch>(again.name == qv::shared::LowerCaseDBCS(original.name));
  }
  Check<Ch>(!reader.ReadRecord());
}

template <typename Ch>
void Run(const std::basic_string<Ch>& text, bool mode) {
  qv::shared::TQvFileRecT<Ch> rec(mode);
  rec.OpenString(text);
  // Every record read consumes at least its opening brace.
  std::size_t budget = text.size() + 1;
  try {
    while (rec.ReadRecord()) {
      Check<Ch>(budget-- > 0);
      RoundTrip(rec.Record(), mode);
    }
  } catch (const qv::shared::Exception&) {
    // Syntax errors are the reader's answer to bad text.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool mode = (data[0] & 1) != 0;
  const bool wide = (data[0] & 2) != 0;
  ++data;
  --size;
  if (wide) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
      text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    Run(text, mode);
  } else {
    Run(std::string(reinterpret_cast<const char*>(data), size), mode);
  }
  return 0;
}
