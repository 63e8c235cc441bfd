/*
 * Checks names proposed for components and component folders and turns the first broken rule into
 * a product error. A component name is tested for forbidden characters, then emptiness, then
 * length; a folder name for emptiness first and then characters, with no length limit. Both trim
 * through TrimmedComponentText, but only the component check hands the trimmed text back, and only
 * on success.
 */
#include "client/entities/business_components/components/component_name_rule.h"

#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/framework/types/entity_classes.h"
#include "client/idl/entity_base.h"

namespace {

constexpr LONG kNewNameRefused = 7004;
constexpr LONG kNameRefused = 1305;
constexpr UINT kForbiddenCharacter = 122;
constexpr UINT kEmptyName = 124;
constexpr UINT kNameTooLong = 126;
constexpr std::u16string_view kForbidden = u"\\/:\"?'<>|*%!{}";

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

}  // namespace

CBstr TrimmedComponentText(const CBstr& text) {
  const std::u16string_view view = text.View();
  std::size_t first = 0;
  // The text kept is the half-open range from first to last. A space, a tab, "A b" and a space
  // give first 2 and last 5, so three characters remain; all-white text gives an empty range.
  std::size_t last = view.size();
  while (first < last && IsWhite(view[first])) ++first;
  while (last > first && IsWhite(view[last - 1])) --last;
  return CBstr(view.substr(first, last - first));
}

HRESULT CheckComponentName(const CBstr& name, bool isNew, CBstr& trimmed) {
  trimmed = CBstr();
  const LONG code = isNew ? kNewNameRefused : kNameRefused;
  const CLSID& source = EntityClasses::Component.clsid;
  // The characters are looked for before trimming: a name is refused for
  // them wherever they stand.
  if (name.View().find_first_of(kForbidden) != std::u16string_view::npos) {
    return Global::MakeQvError(code, kForbiddenCharacter, source, IBaseField::kIid);
  }
  CBstr text = TrimmedComponentText(name);
  if (text.IsEmpty()) return Global::MakeQvError(code, kEmptyName, source, IBaseField::kIid);
  // The length is taken after trimming: 255 characters pass and 256 are refused, however much
  // white space surrounded them.
  if (text.GetLength() > kComponentNameMaxLength) {
    return Global::MakeFormatQvError(code, kNameTooLong, kComponentNameMaxLength);
  }
  trimmed = std::move(text);
  return S_OK;
}

HRESULT CheckComponentFolderName(const CBstr& name) {
  constexpr UINT kForbiddenFolderCharacters = 237;
  const CBstr text = TrimmedComponentText(name);
  const CLSID& source = EntityClasses::ComponentFolder.clsid;
  if (text.IsEmpty()) return Global::MakeQvError(kNameRefused, kEmptyName, source, IBaseField::kIid);
  if (text.View().find_first_of(u"\\^*") != std::u16string_view::npos) {
    return Global::MakeFormatQvError(kNameRefused, kForbiddenFolderCharacters, u"\\^*", nullptr);
  }
  return S_OK;
}
