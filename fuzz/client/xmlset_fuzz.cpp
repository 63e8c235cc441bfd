// Reads arbitrary UTF-8 text as an XML item set: parsing either fails with
// the set's own error or gives a set whose written text parses again to
// the same text, and whose items can be read and copied out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/xmlset/gen_exception.h"
#include "client/core/xmlset/xml_basic_set.h"
#include "platform/text/utf.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CXmlBasicSet set;
  try {
    set.Parse(qv::text::Utf8ToUtf16(bytes));
  } catch (const CGenException& error) {
    Check(error.Code() == 1004);
    Check(!set.HasDocument() && set.GetXml().IsEmpty());
    return 0;
  }
  const CBstr written = set.GetXml();
  CXmlBasicSet again;
  again.Parse(written);  // must not throw: what the set writes, it reads
  Check(again.GetXml() == written);
  Check(again.Count() == set.Count());

  // Items named as the well-formed documents of the export name them.
  for (const char16_t* name : {u"Headers", u"DataRows", u"Col0", u"Value0"}) {
    CBstr value;
    set.GetItem(name, value);
    CXmlBasicSet subset;
    if (set.GetSubSet(name, subset)) {
      Check(subset.HasDocument());
      set.AppendSet(subset);
    }
  }
  return 0;
}
