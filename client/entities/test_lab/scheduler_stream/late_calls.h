#pragma once
// The stream reaches the test set, the factories, their lists and items
// and the connection only by their dispatch faces, as any automation
// client would. A member that fails answers the driver with
// DISP_E_EXCEPTION; these calls hand on the member's own code and text
// instead, which say what went wrong, with the error information set.
#include <span>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"

namespace qv::test_lab::stream {

// A VARIANT cleared when it goes.
class Var {
 public:
  Var() { VariantInit(&value_); }
  ~Var() { VariantClear(&value_); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  VARIANT* operator&() { return &value_; }  // NOLINT: the out slot of a call
  VARIANT& get() { return value_; }
  const VARIANT& get() const { return value_; }
  // The object held, or null for anything else.
  IDispatch* Object() const { return value_.vt == VT_DISPATCH ? value_.pdispVal : nullptr; }
  std::u16string Text() const;

 private:
  VARIANT value_;
};

// A VARIANT holding a copy of the text.
class TextArg {
 public:
  explicit TextArg(std::u16string_view text);
  ~TextArg() { VariantClear(&value_); }
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
  const VARIANT& get() const { return value_; }

 private:
  VARIANT value_;
};

HRESULT LateGet(IDispatch* object, std::u16string_view name, VARIANT* result, std::span<const VARIANT> index = {});
HRESULT LatePut(IDispatch* object, std::u16string_view name, const VARIANT& value,
                std::span<const VARIANT> index = {});
HRESULT LateCall(IDispatch* object, std::u16string_view name, std::span<const VARIANT> args, VARIANT* result);

// A failure of the stream's own: the code with the text as error
// information, raised by the scheduler.
HRESULT StreamError(HRESULT hr, const char16_t* text);

}  // namespace qv::test_lab::stream
