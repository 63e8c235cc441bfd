#pragma once
// A text argument of a controller call, as a real BSTR that frees itself:
// the calls cross into the controller's process, where a text's length is
// read from its BSTR prefix.
#include <string_view>

#include "platform/automation/bstr.h"

namespace qv::test_lab {

class BstrArg {
 public:
  explicit BstrArg(std::u16string_view text) : bstr_(qv::AllocBstr(text)) {}
  ~BstrArg() { SysFreeString(bstr_); }
  BstrArg(const BstrArg&) = delete;
  BstrArg& operator=(const BstrArg&) = delete;
  operator BSTR() const { return bstr_; }  // NOLINT: passed as the call's argument

 private:
  BSTR bstr_;
};

}  // namespace qv::test_lab
