/*
 * Trims a proposed name in place, then refuses it if nothing is left or a forbidden character
 * remains. The trimmed text is stored before the checks, so " a*b " comes back as "a*b" even
 * though it is refused.
 */
#include "client/entities/test_plan/subject_nodes/tree_node_name.h"

#include <string>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"

namespace {

constexpr UINT kEmptyName = 397;
constexpr UINT kRefusedCharacters = 237;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

}  // namespace

HRESULT CTreeNodeName::Validate(CBstr& name) { return ValidateAllowingBackslash(name, false); }

HRESULT CTreeNodeName::ValidateAllowingBackslash(CBstr& name, bool allowBackslash) {
  std::u16string_view text = name.View();
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // The text is copied first because the view looks into the buffer of name, which this assignment
  // replaces.
  name = CBstr(std::u16string(text));
  if (name.IsEmpty()) return Global::MakeQvError(FIELD_E_VERIFIED, kEmptyName, GUID_NULL, GUID_NULL);
  const std::u16string refused = allowBackslash ? u"^*" : u"\\^*";
  if (name.View().find_first_of(refused) == std::u16string_view::npos) return S_OK;
  return Global::MakeFormatQvError(FIELD_E_VERIFIED, kRefusedCharacters, refused.c_str(), nullptr);
}
