/*
 * Checks parameter names and values and builds the errors that refuse them. Validity of a name is
 * defined by its list of offending characters, so the check and the list cannot disagree.
 */
#include "client/entities/business_components/component_parameters/param_rules.h"

#include <string>

#include "client/core/errors/global_errors.h"

namespace {

constexpr LONG kParamRefused = 7006;
constexpr UINT kBadName = 123;
constexpr UINT kBadValue = 684;

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// Keeps each character once, in the order first met.
void Gather(std::u16string& gathered, char16_t c) {
  if (gathered.find(c) == std::u16string::npos) gathered += c;
}

CBstr AmpersandsDoubled(const CBstr& text) {
  std::u16string doubled;
  for (const char16_t c : text.View()) {
    doubled += c;
    if (c == u'&') doubled += c;
  }
  return CBstr(doubled);
}

}  // namespace

CBstr ParamNameOffenders(const CBstr& name) {
  const std::u16string_view text = name.View();
  if (text.empty()) return CBstr(u"<>");
  std::u16string gathered;
  // The first character has the stricter rule, so the loop starts at the second. For "9a-b-" this
  // gathers "9", then "-" once, and the answer is "<9->".
  if (!IsAsciiLetter(text.front())) Gather(gathered, text.front());
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'_') Gather(gathered, c);
  }
  // White space at either end shows as a blank among the offenders.
  if (IsWhite(text.front()) || IsWhite(text.back())) Gather(gathered, u' ');
  if (gathered.empty()) return CBstr();
  return CBstr(u"<" + gathered + u">");
}

bool IsParamNameValid(const CBstr& name) { return ParamNameOffenders(name).IsEmpty(); }

bool IsParamValueValid(const CBstr& value) {
  const std::u16string_view text = value.View();
  // The length test keeps a single bracket from counting as a pair: "{" passes, while "{}" and
  // "{a}" do not.
  return !(text.size() >= 2 && text.front() == u'{' && text.back() == u'}');
}

HRESULT RefuseParamName(const CBstr& name) {
  const CBstr shown = AmpersandsDoubled(name);
  return Global::MakeFormatQvError(kParamRefused, kBadName, shown.c_str(), nullptr);
}

HRESULT RefuseParamValue(const CBstr& value) {
  const CBstr shown = AmpersandsDoubled(value);
  return Global::MakeFormatQvError(kParamRefused, kBadValue, shown.c_str(), nullptr);
}

bool HoldsValue(const VARIANT& value) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return false;
  // A null BSTR counts as empty, as does one whose first character is zero. Other types hold a
  // value even when it is 0.
  return !(value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal));
}
