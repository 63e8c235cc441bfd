#pragma once
// The description of the error information the last failure left on the
// thread (taking it off the thread).
#include <string>
#include <utility>

#include "platform/automation/bstr.h"
#include "platform/errors/errorinfo.h"

namespace qv::testing {

inline std::u16string TakeThreadErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string description(qv::BstrView(text));
  SysFreeString(text);
  info->Release();
  return description;
}

// A failure's product error code with the description it left.
inline std::pair<unsigned, std::u16string> ProductErrorOf(HRESULT hr) {
  return {HRESULT_CODE(hr), TakeThreadErrorDescription()};
}

}  // namespace qv::testing
