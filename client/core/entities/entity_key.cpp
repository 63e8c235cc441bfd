/*
 * Writes entity keys as labelled text and reads them back. Parse has ParseExtensible check the
 * four basic parts, then picks the class from an optional baseline or version part. The derived
 * ToString methods append to the base text, so Parse returns the same kind of key as long as the
 * basic parts are non-empty and hold no separator; CExtensibleIDPtr copies keys by this round
 * trip.
 */
#include "client/core/entities/entity_key.h"

#include <optional>
#include <string_view>

namespace {

constexpr std::u16string_view kDomain = u"DOMAIN:";
constexpr std::u16string_view kProject = u"PROJECT:";
constexpr std::u16string_view kType = u"TYPE:";
constexpr std::u16string_view kId = u"ID:";
constexpr std::u16string_view kVersion = u"VERSION:";
constexpr std::u16string_view kBaseline = u"BASELINE:";

// Texts shorter than the shortest key text.
constexpr std::size_t kShortestKeyText = 23;

// The decimal number at the start of the text (an optional minus sign and
// digits; 0 when there are no digits); none when it exceeds 32 bits.
std::optional<LONG> LeadingNumber(std::u16string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Stops at the first digit that takes the value past 2147483648, so the long long cannot
    // overflow however many digits follow. 2147483648 itself passes because with a minus sign it
    // is the lowest LONG; without one, the check after the loop refuses it.
    if (value > 0x80000000LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) return std::nullopt;
  return static_cast<LONG>(value);
}

CBstr Decimal(LONG value) { return CBstr(value); }

}  // namespace

CBstr CExtensibleID::ToString() const {
  CBstr text(kDomain);
  text += domain_;
  text += u'~';
  text += CBstr(kProject);
  text += project_;
  text += u'~';
  text += CBstr(kType);
  text += type_;
  text += u'~';
  text += CBstr(kId);
  text += Decimal(id_);
  return text;
}

CBstr CVersionedID::ToString() const {
  CBstr text = CExtensibleID::ToString();
  text += u'~';
  text += CBstr(kVersion);
  text += Decimal(version_);
  return text;
}

CBstr CBaselinedID::ToString() const {
  CBstr text = CExtensibleID::ToString();
  text += u'~';
  text += CBstr(kBaseline);
  text += Decimal(baselineId_);
  return text;
}

CBstr ExtractKeyPart(const CBstr& text, std::u16string_view label) {
  const std::u16string_view whole = text.View();
  const std::size_t at = whole.find(label);
  if (at == std::u16string_view::npos) return CBstr();
  const std::u16string_view rest = whole.substr(at + label.size());
  // Without a further separator, find gives npos and substr takes everything to the end. In
  // "DOMAIN:A~PROJECT:B~TYPE:T~ID:7" the label "TYPE:" gives "T" and "ID:" gives "7".
  return CBstr(rest.substr(0, rest.find(u'~')));
}

bool CExtensibleID::ParseExtensible(const CBstr& text, CBstr& domain, CBstr& project, CBstr& type, LONG& id) {
  if (text.View().size() < kShortestKeyText) return false;
  // The id is at index 2 and the type at index 3, unlike their order in the text; the assignments
  // below depend on it.
  CBstr parts[] = {ExtractKeyPart(text, kDomain), ExtractKeyPart(text, kProject), ExtractKeyPart(text, kId),
                   ExtractKeyPart(text, kType)};
  for (const CBstr& part : parts) {
    if (part.IsEmpty()) return false;
  }
  const std::optional<LONG> number = LeadingNumber(parts[2].View());
  if (!number) return false;
  // The outputs are written only once every check has passed, so a false return leaves the
  // caller's values as they were.
  domain = parts[0];
  project = parts[1];
  type = parts[3];
  id = *number;
  return true;
}

std::unique_ptr<CExtensibleID> CExtensibleID::Parse(const CBstr& text) {
  CBstr domain, project, type;
  LONG id = 0;
  if (!ParseExtensible(text, domain, project, type, id)) return nullptr;
  const CBstr baseline = ExtractKeyPart(text, kBaseline);
  if (!baseline.IsEmpty()) {
    const std::optional<LONG> number = LeadingNumber(baseline.View());
    // A baseline number beyond 32 bits rejects the whole key instead of falling back to a
    // versioned or plain one.
    if (!number) return nullptr;
    return std::make_unique<CBaselinedID>(domain, project, id, type, *number);
  }
  const CBstr version = ExtractKeyPart(text, kVersion);
  if (!version.IsEmpty()) {
    const std::optional<LONG> number = LeadingNumber(version.View());
    if (!number) return nullptr;
    return std::make_unique<CVersionedID>(domain, project, id, type, *number);
  }
  return std::make_unique<CExtensibleID>(domain, project, id, type);
}

// A key text whose id is itself -1 gives the same result as a text that does not parse.
LONG CExtensibleID::GetIdFromText(const CBstr& text) {
  const auto key = Parse(text);
  return key ? key->GetId() : -1;
}
