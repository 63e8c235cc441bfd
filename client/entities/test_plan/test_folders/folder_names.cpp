#include "client/entities/test_plan/test_folders/folder_names.h"

#include <string_view>

#include "client/core/text/wide_space.h"

namespace qv::test_folders {

CBstr TrimmedName(const CBstr& text) {
  std::u16string_view view = text.View();
  while (!view.empty() && qv::core::IsWideSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && qv::core::IsWideSpace(view.back())) view.remove_suffix(1);
  return CBstr(view);
}

VARIANT TrimmedNameValue(const VARIANT& value) {
  VARIANT trimmed;
  VariantInit(&trimmed);
  TrimmedName(CBstr(CBstr::FromVariant(value))).CopyToVariant(&trimmed);
  return trimmed;
}

}  // namespace qv::test_folders
