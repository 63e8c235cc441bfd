#pragma once
// The errors of a column condition: code 1341 (the path attribute's 1345),
// the column's error prefix in front of the message.
#include <initializer_list>
#include <string_view>

#include "client/framework/filters/column_context.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

namespace qv::filters {

inline constexpr LONG kFilterValueError = 1341;    // FILTER_E_INVALIDVALUE
inline constexpr LONG kFilterPathAttrError = 1345;  // FILTER_E_INVALIDPATH_ATTR

// Raises the message, its placeholders filled with the texts, with code
// 1341 and the prefix; returns the HRESULT.
HRESULT RaiseConditionError(const ColumnContext& context, UINT messageId,
                            std::initializer_list<std::u16string_view> args = {});
// Raises the error of a failed split (a code of condition_tokens.h).
HRESULT RaiseTokenError(const ColumnContext& context, int code);

}  // namespace qv::filters
