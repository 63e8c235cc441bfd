/*
 * Compares a field's held text with a value about to be put, as flag, number or text, to tell
 * whether the put changes it.
 */
#include "client/entities/releases/analysis_rules/value_change.h"

#include "client/entities/releases/analysis_rules/parent_segment.h"

namespace analysis {

// Converts into a variant of its own, so the caller's value keeps its type; number is written only
// on success.
bool AsLong(const VARIANT& value, LONG& number) {
  VARIANT converted;
  VariantInit(&converted);
  const bool ok = SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_I4));
  if (ok) number = converted.lVal;
  VariantClear(&converted);
  return ok;
}

bool PutChanges(const CBstr& current, const VARIANT& value, FieldKind kind) {
  VARIANT held;
  VariantInit(&held);
  current.CopyToVariant(&held);
  bool changes = true;
  if (kind == FieldKind::kFlag) {
    changes = IsYes(held) != IsYes(value);
  } else if (kind == FieldKind::kNumber) {
    LONG from = 0;
    LONG to = 0;
    // Both sides must convert: held "07" against 7 is no change.
    changes = !(AsLong(held, from) && AsLong(value, to) && from == to);
  } else {
    const CBstr text(value);
    // Only the end is trimmed: "abc " against held "abc" is no change, " abc" is one.
    std::u16string_view view = text.View();
    while (!view.empty() && (view.back() == u' ' || view.back() == u'\t' || view.back() == u'\r' ||
                             view.back() == u'\n')) {
      view.remove_suffix(1);
    }
    changes = view != current.View();
  }
  VariantClear(&held);
  return changes;
}

}  // namespace analysis
