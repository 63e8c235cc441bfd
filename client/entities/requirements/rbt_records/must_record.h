#pragma once
// The nested records a risk-based testing text cannot do without: each is
// the value of a key of its outer record and must itself be a record.
#include <string_view>

#include "client/core/records/frec.h"
#include "platform/automation/hresult.h"

namespace qv::rbt {

// Reads the record under `name` of `outer` into `inner`; when the key is
// missing or its value holds no record: product error 5000, "Frec is
// missing a must attribute <name>".
HRESULT TakeMustRecord(const CFrec& outer, std::u16string_view name, CFrec& inner);
// The first record of a text into `record`; false when it has none.
bool ReadFirstRecord(const CBstr& text, CFrec& record);

// The product errors of the records: 5100 with a message.
HRESULT InvalidParam(UINT messageId);

inline constexpr UINT kBadBiLevel = 467;
inline constexpr UINT kBadFpLevel = 468;
inline constexpr UINT kBadTestingLevel = 469;

}  // namespace qv::rbt
