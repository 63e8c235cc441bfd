#pragma once
// The frame of an entity export and what every family's exports do the
// same way: the legacy back end's call in legacy mode, else the connected
// frame; integers handed back through a caller's pointer; a field's value
// into the caller's buffer; a column's width.
#include <cstdint>
#include <string_view>
#include <utility>

#include "flatapi/entity_model/caller_text.h"
#include "flatapi/frame/export_frame.h"
#include "flatapi/late_binding/variant_value.h"
#include "flatapi/state/process_state.h"

namespace qv::flatapi {

inline bool Legacy() { return ProcessState::Instance().LegacyMode(); }
// The version the exports' roads are chosen by: the legacy server's while
// it serves the session (as GetQvVersion answers).
inline int ApiVersion() { return Legacy() ? kLegacyVersion : ProcessState::Instance().ServerVersion(); }

// The legacy call in legacy mode, else `work` in the connected frame.
template <class LegacyCall, class Work>
std::int32_t RunEntity(std::string_view export_name, LegacyCall&& legacy, Work&& work) noexcept {
  if (Legacy()) return RunGuarded(export_name, [&]() -> std::int32_t { return legacy(); });
  return RunConnected(export_name, std::forward<Work>(work));
}

// A null out pointer is skipped.
inline void SetOut(std::int32_t* out, long value) {
  if (out) *out = static_cast<std::int32_t>(value);
}

// The field a caller names (column or label, resolved with the family's
// prefix on `factory`) of `entity`, as a text.
std::string ReadNamedField(const Variant& factory, const Variant& entity, std::string_view field_name,
                           std::string_view prefix);

// A value into the caller's buffer of `most` bytes and a NUL (1023 bytes
// unless said). A longer one is cut before the first UTF-8 character that
// does not fit whole, and the cut is written to the call log under the
// export's name; false then.
bool DeliverValue(std::string_view export_name, char* buffer, std::string_view value,
                  std::size_t most = kTextBufferBytes);

// An export kept in the table with nothing behind it, in every mode: the
// last error emptied, 2; its arguments are neither read nor written.
inline std::int32_t DoesNothing(std::string_view export_name) noexcept {
  return RunGuarded(export_name, []() -> std::int32_t {
    ProcessState::Instance().ClearLastErrorText();
    return kResultFailed;
  });
}

// The Get...FieldSize exports: the column's width into *field_size, 0;
// 2 with "Field not found" (out value untouched) when the table has no
// such column.
std::int32_t DeliverColumnSize(IDispatch* connection, std::string_view table, const char* field_name,
                               std::int32_t* field_size);

}  // namespace qv::flatapi
