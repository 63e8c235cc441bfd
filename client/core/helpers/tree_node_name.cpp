/*
 * Checks an item name: trims it, then refuses it when it is empty or holds a reserved character,
 * each refusal with its own message.
 */
#include "client/core/helpers/tree_node_name.h"

#include <string>

#include "client/core/errors/error_codes.h"
#include "client/core/errors/global_errors.h"
#include "client/core/text/wide_space.h"

namespace {

constexpr UINT kEmptyName = 397;
constexpr UINT kRefusedCharacters = 237;

}  // namespace

namespace qv::core {

CBstr TrimmedName(const CBstr& name) {
  std::u16string_view text = name.View();
  while (!text.empty() && IsWideSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWideSpace(text.back())) text.remove_suffix(1);
  return CBstr(text);
}

}  // namespace qv::core

HRESULT CTreeNodeName::Validate(CBstr& name) { return ValidateAllowingBackslash(name, false); }

HRESULT CTreeNodeName::ValidateAllowingBackslash(CBstr& name, bool allowBackslash) {
  // Written back before the checks, so the caller's name is trimmed even when it is refused.
  name = qv::core::TrimmedName(name);
  if (name.IsEmpty()) return Global::MakeQvError(FIELD_E_VERIFIED, kEmptyName, GUID_NULL, GUID_NULL);
  // One text serves as the search set and as the message's argument, so the error names just the
  // characters refused in this mode.
  const std::u16string refused = allowBackslash ? u"^*" : u"\\^*";
  if (name.View().find_first_of(refused) == std::u16string_view::npos) return S_OK;
  return Global::MakeFormatQvError(FIELD_E_VERIFIED, kRefusedCharacters, refused.c_str(), nullptr);
}
