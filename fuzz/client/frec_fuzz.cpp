// Reads arbitrary UTF-16 text (little-endian units) as client records and
// checks that reading always ends, that every record read comes back the
// same after writing and reading it again, that lookups agree with the
// first-of-equal-names rule, and that the trace file text made of the
// records is well-formed XML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <pugixml.hpp>

#include "client/core/records/frec.h"
#include "client/core/records/frec_name.h"
#include "shared/log/secret_mask.h"
#include "client/core/errors/trace_output.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckRecord(const CFrec& record) {
  for (int i = 0; i < record.GetCount(); ++i) {
    const int first = record.IndexOf(record.GetNameAt(i));
    Check(first >= 0 && first <= i);
    Check(qv::core::FrecNameEquals(record.GetNameAt(first).View(), record.GetNameAt(i).View()));
  }
  CFrec again(record.WriteText());
  Check(again.ReadRecord() == 1);
  Check(again.GetCount() == record.GetCount());
  for (int i = 0; i < record.GetCount(); ++i) {
    Check(again.GetNameAt(i) == record.GetNameAt(i));
    Check(again.GetValueAt(i) == record.GetValueAt(i));
  }
  Check(again.ReadRecord() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }

  CFrec reader{CBstr(text)};
  std::u16string accepted;
  // Every call consumes at least one character until the end, where it
  // answers 0; more calls than characters would mean a loop.
  for (std::size_t calls = 1;; ++calls) {
    Check(calls <= text.size() + 1);
    const int result = reader.ReadRecord();
    if (result == 0) break;
    if (result == 1) {
      CheckRecord(reader);
      accepted += reader.WriteText().View();
    }
  }

  const std::string xml = qv::text::Utf16ToUtf8(u"<XML>\r\n" + qv::core::TraceXml(accepted));
  pugi::xml_document doc;
  Check(static_cast<bool>(doc.load_buffer(xml.data(), xml.size())));

  (void)qv::shared::MaskSecrets(text);
  return 0;
}
