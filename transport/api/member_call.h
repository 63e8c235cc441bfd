#pragma once
// What every member of the server classes shares: the arguments turned into
// request items, the decoded results turned into out parameters, and the
// guard that turns any failure into the member's HRESULT and error
// information, so that no exception leaves a member.
#include <exception>
#include <string>
#include <string_view>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/errors/errorinfo.h"
#include "transport/errors/exception_hresult.h"
#include "transport/wire/invoke_value.h"
#include "transport/wire/owned_variant.h"

namespace qv::transport {

inline InvokeValue WideIn(BSTR value) { return InvokeValue::WideText(std::u16string(qv::BstrView(value))); }
inline InvokeValue IntIn(LONG value) { return InvokeValue::Integer(value); }
inline InvokeValue BoolIn(LONG value) { return InvokeValue::Boolean(value != 0); }
inline InvokeValue VariantIn(const VARIANT& value) { return InvokeValue::Variant(value); }

inline InvokeValue WideOut() { return InvokeValue::OfKind(kWideTextKind); }
inline InvokeValue IntOut() { return InvokeValue::OfKind(kIntegerKind); }
inline InvokeValue BoolOut() { return InvokeValue::OfKind(kBooleanKind); }
inline InvokeValue VariantOut() { return InvokeValue::OfKind(kVariantKind); }

// Results by kind; an index beyond the results is a server answer with too
// few outputs and reads as the kind's empty value.
BSTR TextResult(const TArrayOfVariant& results, std::size_t index);
LONG IntResult(const TArrayOfVariant& results, std::size_t index);
LONG BoolResult(const TArrayOfVariant& results, std::size_t index);
void VariantResult(const TArrayOfVariant& results, std::size_t index, VARIANT* out);

// Out parameters of text and VARIANT kinds are emptied before anything else,
// so a failing member never hands back stale values.
inline void ClearOut(BSTR* out) {
  if (out) *out = nullptr;
}
inline void ClearOut(VARIANT* out) {
  if (out) VariantInit(out);
}

// A placeholder member: refuses, leaving no stale error information of an
// earlier call for the caller to mistake for its own.
inline HRESULT NotImplemented() {
  SetErrorInfo(0, nullptr);
  return E_NOTIMPL;
}

template <class Body>
HRESULT GuardMember(REFIID errorInterface, std::u16string_view source, Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const std::exception& failure) {
    return HandleMemberException(failure, errorInterface, source);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace qv::transport
