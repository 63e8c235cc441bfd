/*
 * Carries field values and column widths from the object model to an export's caller. A field name
 * is first resolved to its column, then read as text, and the text is delivered with any cut
 * logged.
 */
#include "flatapi/entity_model/entity_export.h"

#include <optional>
#include <string>

#include "flatapi/call_log/call_log.h"
#include "flatapi/entity_model/caller_text.h"
#include "flatapi/entity_model/entity_access.h"

namespace qv::flatapi {

std::string ReadNamedField(const Variant& factory, const Variant& entity, std::string_view field_name,
                           std::string_view prefix) {
  return ReadFieldText(entity, ColumnOfName(factory, field_name, prefix));
}

bool DeliverValue(std::string_view export_name, char* buffer, std::string_view value, std::size_t most) {
  // The logged length is read back from the buffer, as a cut between characters can keep less than
  // most: with most 10 and a three-byte character after 8 bytes, it is 8. A null buffer logs most
  // itself.
  if (CopyToCaller(buffer, value, most)) return true;
  // Hosts take the cut value as a success; the log keeps what they lost.
  CallLog().Log(std::string(export_name) + ": value of " + std::to_string(value.size()) + " bytes cut to " +
                std::to_string(buffer ? std::string_view(buffer).size() : most) + " bytes");
  return false;
}

std::int32_t DeliverColumnSize(IDispatch* connection, std::string_view table, const char* field_name,
                               std::int32_t* field_size) {
  const std::optional<long> size = ColumnSize(connection, table, CallerText(field_name));
  if (!size) {
    SetTranslatedError("Field not found");
    return kResultFailed;
  }
  SetOut(field_size, *size);
  return kResultOk;
}

}  // namespace qv::flatapi
