/*
 * Translates user labels into column names and finds column widths by scanning field lists through
 * late-bound calls. Both scans count from 1 to Count, go through each field's Property object and
 * stop at the first match. ColumnSize lets failures raise, and FieldSize wraps it for callers that
 * want a plain number.
 */
#include "flatapi/lookups/field_lookup.h"

#include "flatapi/late_binding/late_call.h"
#include "flatapi/state/process_state.h"
#include "shared/text/dbcs.h"

namespace qv::flatapi {
namespace {

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  // A text shorter than the prefix cannot match; an empty prefix matches every text.
  if (text.size() < prefix.size()) return false;
  return qv::shared::UpperCaseDBCS(text.substr(0, prefix.size())) == qv::shared::UpperCaseDBCS(prefix);
}

}  // namespace

void FieldNameFromLabel(const Variant& entity, std::string_view label, std::string_view prefix, std::string& column) {
  // Set before the first call that can fail, so a label that no field carries also comes back
  // unchanged.
  column = std::string(label);
  if (StartsNoCase(label, prefix)) return;
  try {
    const Variant fields = GetObjectProperty(entity.AsObject(), u"Fields");
    const long count = GetProperty(fields.AsObject(), u"Count").AsInt();
    for (long i = 1; i <= count; ++i) {
      const Variant field = GetObjectProperty(fields.AsObject(), u"Item", {Variant::Int(i)});
      const Variant property = GetObjectProperty(field.AsObject(), u"Property");
      // Inactive fields are passed over first, so one sharing the label cannot win over an active
      // field.
      if (!GetProperty(property.AsObject(), u"IsActive").AsBool()) continue;
      if (GetProperty(property.AsObject(), u"UserLabel").AsText() != label) continue;
      column = GetProperty(property.AsObject(), u"DBColumnName").AsText();
      return;
    }
  } catch (const std::exception&) {
    column = std::string(label);
  }
}

std::optional<long> ColumnSize(IDispatch* connection, std::string_view table, std::string_view column) {
  const Variant fields = GetObjectProperty(connection, u"Fields", {Variant::Text(table)});
  const long count = GetProperty(fields.AsObject(), u"Count").AsInt();
  // Folded once, outside the loop; each column name is folded the same way before comparing.
  const std::string wanted = qv::shared::UpperCaseDBCS(column);
  for (long i = 1; i <= count; ++i) {
    const Variant field = GetObjectProperty(fields.AsObject(), u"Item", {Variant::Int(i)});
    const Variant property = GetObjectProperty(field.AsObject(), u"Property");
    if (qv::shared::UpperCaseDBCS(GetProperty(property.AsObject(), u"DBColumnName").AsText()) != wanted) continue;
    return GetProperty(property.AsObject(), u"FieldSize").AsInt();
  }
  return std::nullopt;
}

long FieldSize(std::string_view table, std::string_view column) {
  try {
    const CComPtr<IDispatch> connection = ProcessState::Instance().HeldConnection();
    // No connection, no such column and a raised failure all give -100, so the caller cannot tell
    // them apart.
    if (!connection) return -100;
    return ColumnSize(connection.get(), table, column).value_or(-100);
  } catch (const std::exception&) {
    // Not found.
  }
  return -100;
}

}  // namespace qv::flatapi
