#pragma once
// One element of the input or output list of a server call: a tagged value
// whose tag (the kind) decides how it travels in the request record.
#include <string>
#include <vector>

#include "platform/automation/types.h"
#include "transport/wire/owned_variant.h"

namespace qv::transport {

// The kinds the wire format carries; any other number is refused with
// "Unsupported parameter type!".
enum ValueKind : int {
  kIntegerKind = 0,
  kBooleanKind = 1,
  kShortTextKind = 4,
  kTextKind = 11,
  kVariantKind = 13,
  kWideTextKind = 15,
  kInt64Kind = 16,
};

class InvokeValue {
 public:
  static InvokeValue Integer(LONG value);
  static InvokeValue Boolean(bool value);
  static InvokeValue Int64(LONGLONG value);
  static InvokeValue ShortText(std::u16string value);
  static InvokeValue Text(std::u16string value);
  static InvokeValue WideText(std::u16string value);
  static InvokeValue Variant(const VARIANT& value);
  // Just the kind: an output placeholder (or a kind the format refuses).
  static InvokeValue OfKind(int kind);

  int Kind() const { return kind_; }
  LONGLONG Number() const { return number_; }
  const std::u16string& TextValue() const { return text_; }
  const OwnedVariant& VariantValue() const { return variant_; }

 private:
  explicit InvokeValue(int kind) : kind_(kind) {}

  int kind_;
  LONGLONG number_ = 0;
  std::u16string text_;
  OwnedVariant variant_;
};

using InvokeValues = std::vector<InvokeValue>;

bool IsTextKind(int kind);

}  // namespace qv::transport
