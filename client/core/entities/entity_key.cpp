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

// A whole decimal 32-bit number, optionally negative.
std::optional<LONG> Number(std::u16string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) ++i;
  if (i == text.size()) return std::nullopt;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    value = value * 10 + (text[i] - u'0');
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

std::unique_ptr<CExtensibleID> CExtensibleID::Parse(const CBstr& text) {
  std::u16string_view rest = text.View();
  // Splits off the next "~"-separated part when it carries the label.
  auto take = [&rest](std::u16string_view label) -> std::optional<std::u16string_view> {
    if (rest.substr(0, label.size()) != label) return std::nullopt;
    const std::size_t end = rest.find(u'~');
    std::u16string_view value = rest.substr(label.size(), end == std::u16string_view::npos ? std::u16string_view::npos : end - label.size());
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    return value;
  };
  const auto domain = take(kDomain);
  if (!domain) return nullptr;
  const auto project = take(kProject);
  if (!project) return nullptr;
  const auto type = take(kType);
  if (!type) return nullptr;
  LONG id = -1;
  if (const auto idText = take(kId)) {
    if (!idText->empty()) {
      const auto n = Number(*idText);
      if (!n) return nullptr;
      id = *n;
    }
  }
  std::optional<LONG> version;
  std::optional<LONG> baseline;
  while (!rest.empty()) {
    if (const auto v = take(kVersion)) {
      if (version) return nullptr;
      version = Number(*v);
      if (!version) return nullptr;
    } else if (const auto b = take(kBaseline)) {
      if (baseline) return nullptr;
      baseline = Number(*b);
      if (!baseline) return nullptr;
    } else {
      return nullptr;
    }
  }
  if (baseline) return std::make_unique<CBaselinedID>(CBstr(*domain), CBstr(*project), id, CBstr(*type), *baseline);
  if (version) return std::make_unique<CVersionedID>(CBstr(*domain), CBstr(*project), id, CBstr(*type), *version);
  return std::make_unique<CExtensibleID>(CBstr(*domain), CBstr(*project), id, CBstr(*type));
}

LONG CExtensibleID::GetIdFromText(const CBstr& text) {
  const auto key = Parse(text);
  return key ? key->GetId() : -1;
}
