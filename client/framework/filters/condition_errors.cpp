/*
 * Builds the error text for a refused condition from a string resource, its arguments and the
 * context's prefix, and raises it through Global::MakeQvError. Both entry points meet in Raise and
 * return its result, so callers can pass it straight on.
 */
#include "client/framework/filters/condition_errors.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/text/message_format.h"
#include "client/core/text/string_table.h"
#include "client/framework/filters/condition_tokens.h"

namespace qv::filters {
namespace {

HRESULT Raise(const ColumnContext& context, LONG code, UINT messageId,
              std::initializer_list<std::u16string_view> args) {
  // The prefix is joined on outside the formatting, so nothing in it is taken for a placeholder.
  std::u16string text = context.errorPrefix.Str();
  text += qv::core::FormatMessageText(qv::core::LoadStringResource(messageId), args);
  return Global::MakeQvError(code, text.c_str(), GUID_NULL, GUID_NULL);
}

}  // namespace

HRESULT RaiseConditionError(const ColumnContext& context, UINT messageId,
                            std::initializer_list<std::u16string_view> args) {
  return Raise(context, kFilterValueError, messageId, args);
}

HRESULT RaiseTokenError(const ColumnContext& context, int code) {
  switch (code) {
    case kMissingCaret:
      return Raise(context, kFilterValueError, 346, {});
    case kMissingQuote:
      return Raise(context, kFilterValueError, 347, {});
    case kMissingApostrophe:
      return Raise(context, kFilterValueError, 344, {});
    case kBadPathAttribute:
      // The message's placeholders are part of its text.
      return Raise(context, kFilterPathAttrError, 345, {});
    // A code without a case of its own still gets a general message, so a new tokenizer code is
    // reported even before it is listed here.
    default:
      return Raise(context, kFilterValueError, 330, {});
  }
}

}  // namespace qv::filters
