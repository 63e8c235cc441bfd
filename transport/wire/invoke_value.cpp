/*
 * Builds tagged values, each from the private constructor that sets only the kind, so payload
 * members the kind does not use keep their empty defaults. Integers and booleans share number_,
 * and the three text kinds share text_.
 */
#include "transport/wire/invoke_value.h"

namespace qv::transport {

InvokeValue InvokeValue::Integer(LONG value) {
  InvokeValue v(kIntegerKind);
  v.number_ = value;
  return v;
}

InvokeValue InvokeValue::Boolean(bool value) {
  InvokeValue v(kBooleanKind);
  // Stored as 1 or 0, unlike VARIANT_TRUE, which is -1.
  v.number_ = value ? 1 : 0;
  return v;
}

InvokeValue InvokeValue::Int64(LONGLONG value) {
  InvokeValue v(kInt64Kind);
  v.number_ = value;
  return v;
}

InvokeValue InvokeValue::ShortText(std::u16string value) {
  InvokeValue v(kShortTextKind);
  v.text_ = std::move(value);
  return v;
}

InvokeValue InvokeValue::Text(std::u16string value) {
  InvokeValue v(kTextKind);
  v.text_ = std::move(value);
  return v;
}

InvokeValue InvokeValue::WideText(std::u16string value) {
  InvokeValue v(kWideTextKind);
  v.text_ = std::move(value);
  return v;
}

InvokeValue InvokeValue::Variant(const VARIANT& value) {
  InvokeValue v(kVariantKind);
  // Makes a deep copy, so the caller may clear its own variant afterwards; a failed copy throws.
  v.variant_ = OwnedVariant(value);
  return v;
}

InvokeValue InvokeValue::OfKind(int kind) { return InvokeValue(kind); }

bool IsTextKind(int kind) { return kind == kShortTextKind || kind == kTextKind || kind == kWideTextKind; }

}  // namespace qv::transport
