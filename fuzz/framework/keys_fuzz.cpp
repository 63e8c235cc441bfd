// Reads arbitrary UTF-16 text (little-endian units) as an entity key text
// and checks that a key read from it has its four parts, none holding the
// separator, that the id read alone agrees, and that the key of a related
// item made from it is a key of the same kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/core/entities/entity_key.h"
#include "client/framework/keys/entity_key_of_id.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Clean(const CBstr& part) { return !part.IsEmpty() && part.View().find(u'~') == std::u16string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const CBstr text(units);
  const auto key = CExtensibleID::Parse(text);
  Check(CExtensibleID::GetIdFromText(text) == (key ? key->GetId() : -1));
  for (const char16_t* label : {u"DOMAIN:", u"PROJECT:", u"TYPE:", u"ID:", u"VERSION:", u"BASELINE:"}) {
    Check(ExtractKeyPart(text, label).View().find(u'~') == std::u16string_view::npos);
  }
  if (!key) {
    Check(SetIdInText(text, CBstr(u"TEST"), 4).IsEmpty());
    return 0;
  }
  Check(Clean(key->GetDomain()) && Clean(key->GetProject()) && Clean(key->GetType()));
  const std::u16string written = key->ToString().Str();
  Check(written.rfind(u"DOMAIN:", 0) == 0);
  const CBstr related = SetIdInText(text, CBstr(u"TEST"), 4);
  Check(!related.IsEmpty());
  const bool versioned = dynamic_cast<const CVersionedID*>(key.get()) != nullptr;
  const bool baselined = dynamic_cast<const CBaselinedID*>(key.get()) != nullptr;
  Check((related.View().find(u"~VERSION:") != std::u16string_view::npos) == versioned);
  Check((related.View().find(u"~BASELINE:") != std::u16string_view::npos) == baselined);
  return 0;
}
