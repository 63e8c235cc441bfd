/*
 * Holds one column's condition and replaces it only after a successful conversion. SetVisual
 * gathers what the conversion needs in a ColumnContext, passes the text through
 * ConvertFieldCondition and then stores both forms. TakeCondition carries the outcome over to
 * another record.
 */
#include "client/framework/filters/filter_rec.h"

#include "client/core/text/message_format.h"
#include "client/core/text/string_table.h"
#include "client/framework/filters/column_context.h"
#include "client/framework/filters/condition_check.h"
#include "client/framework/filters/condition_errors.h"

namespace {
constexpr UINT kErrorPrefixMessage = 697;
constexpr UINT kCannotFilterMessage = 341;
}  // namespace

HRESULT CFilterRec::SetVisual(const CBstr& visual, const CBstr& column, IFilterFields* fields, bool check) {
  if (!fields) return E_POINTER;
  // Set before the checks, so the errors below can carry it and ErrorPrefix() names the column
  // tried last, even when its condition is refused.
  errorPrefix_ = CBstr(qv::core::FormatMessageText(qv::core::LoadStringResource(kErrorPrefixMessage),
                                                   {fields->Property(column, CBstr(u"SF_USER_LABEL")).View()}));
  qv::filters::ColumnContext context;
  context.column = column;
  context.fields = fields;
  context.converter = &qv::filters::StandardConverter();
  context.check = check;
  context.errorPrefix = errorPrefix_;
  // Anything but Y refuses the column, including the empty text of an unknown one.
  if (!fields->Property(column, CBstr(u"SF_IS_CANFILTER")).EqualsNoCase(CBstr(u"Y"))) {
    return qv::filters::RaiseConditionError(context, kCannotFilterMessage);
  }
  const HRESULT typed = fields->DataType(column, &context.type);
  if (FAILED(typed)) return typed;
  CBstr logical;
  const HRESULT hr = qv::filters::ConvertFieldCondition(visual.View(), context, logical);
  if (FAILED(hr)) return hr;
  visual_ = visual;
  logical_ = logical;
  return S_OK;
}

void CFilterRec::TakeCondition(const CFilterRec& checked, bool accepted) {
  errorPrefix_ = checked.errorPrefix_;
  // A refused condition passes on only its prefix; the texts held here stay.
  if (!accepted) return;
  visual_ = checked.visual_;
  logical_ = checked.logical_;
}

void CFilterRec::SetLogicalUnchecked(const CBstr& logical) {
  visual_ = logical;
  logical_ = logical;
}
