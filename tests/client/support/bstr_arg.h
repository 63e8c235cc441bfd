#pragma once
// A BSTR argument or out-parameter that frees itself.
#include <string>
#include <string_view>

#include "platform/automation/bstr.h"

namespace qv::testing {

class Arg {
 public:
  Arg() = default;
  explicit Arg(std::u16string_view text) : bstr_(qv::AllocBstr(text)) {}
  // Null stays null: some members tell a null text from an empty one.
  explicit Arg(const char16_t* text) : bstr_(text ? qv::AllocBstr(text) : nullptr) {}
  ~Arg() { SysFreeString(bstr_); }
  Arg(const Arg&) = delete;
  Arg& operator=(const Arg&) = delete;
  operator BSTR() const { return bstr_; }
  // Frees what it held: the callee writes a new text.
  BSTR* Out() {
    SysFreeString(bstr_);
    bstr_ = nullptr;
    return &bstr_;
  }
  std::u16string Str() const { return std::u16string(qv::BstrView(bstr_)); }
  bool IsNull() const { return bstr_ == nullptr; }

 private:
  BSTR bstr_ = nullptr;
};

}  // namespace qv::testing
