/*
 * Converts and trims values that are put into release tree fields, and judges whether a put of the
 * parent column is a real move. CheckTreeMove compares the new and the stored parent as numbers,
 * asks for the permission and then clears the root; a put that it does not take for a move passes
 * with S_OK and no side effect.
 */
#include "client/entities/releases/release_folders/tree_rules.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/permissions/user_action.h"
#include "client/core/text/wide_space.h"
#include "client/entities/releases/release_folders/tree_root.h"

namespace {

constexpr LONG kNoPermission = 1300;

}  // namespace

bool AsLong(const VARIANT& value, LONG& number) {
  VARIANT converted;
  VariantInit(&converted);
  const bool ok = SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_I4));
  // On failure number keeps what the caller had in it, so the result must be tested first.
  if (ok) number = converted.lVal;
  VariantClear(&converted);
  return ok;
}

CBstr TrimmedText(const VARIANT& value) {
  const CBstr text = CBstr::FromVariant(value);
  std::u16string_view view = text.View();
  while (!view.empty() && qv::core::IsWideSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && qv::core::IsWideSpace(view.back())) view.remove_suffix(1);
  return CBstr(view);
}

HRESULT CheckTreeMove(CQvBaseField& entity, const CBstr& parentColumn, const VARIANT& value, const CBstr& action,
                      const CRemApiLinkXPtr& link) {
  LONG target = 0;
  // A value that is no number cannot be compared, so it is left to the put itself to accept or
  // refuse.
  if (!AsLong(value, target)) return S_OK;
  CBstr stored;
  if (FAILED(entity.GetFieldString(parentColumn, stored))) return S_OK;
  VARIANT text;
  VariantInit(&text);
  stored.CopyToVariant(&text);
  LONG current = 0;
  const bool known = AsLong(text, current);
  VariantClear(&text);
  // With 5 stored, putting 5 or the text "5" ends here; putting 7 goes on to the permission check.
  if (!known || current == target) return S_OK;
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  entity.get_Virtual(&isVirtual);
  // The customization's field check leaves unposted entities alone.
  if (isVirtual == VARIANT_FALSE) {
    bool allowed = false;
    const HRESULT hr = IsUserActionEnabled(link, action, allowed);
    if (FAILED(hr)) return hr;
    if (!allowed) {
      return Global::MakeQvError(kNoPermission, u"You do not have the required permissions to execute this action.",
                                 entity.TypeInfo().typeGuid, GUID{});
    }
  }
  return ClearReleaseTreeRoot(link);
}
