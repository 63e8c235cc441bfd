#pragma once
// An HRESULT failure as a C++ exception, with the error information that
// came with it.
#include <exception>
#include <string>

#include "platform/automation/hresult.h"
#include "platform/errors/errorinfo.h"

namespace qv {

class ComError : public std::exception {
 public:
  // Takes its own reference to info (which may be null).
  explicit ComError(HRESULT hr, IErrorInfo* info = nullptr);
  ComError(const ComError& other);
  ComError& operator=(const ComError& other);
  ~ComError() override;

  HRESULT Error() const noexcept { return hr_; }
  // A new reference that the caller releases, or null.
  IErrorInfo* ErrorInfo() const noexcept;
  // From the error information; empty when there is none.
  std::u16string Description() const;
  std::u16string Source() const;
  // A readable text for the HRESULT itself ("Unknown error 0x8004D00F" for
  // codes without one).
  std::u16string ErrorMessage() const;
  // UTF-8: the description when there is one, else ErrorMessage().
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  HRESULT hr_;
  IErrorInfo* info_;
  std::string what_;
};

// The text ComError::ErrorMessage gives for an HRESULT.
std::u16string HResultMessage(HRESULT hr);

// Throws ComError(hr, info).
[[noreturn]] void ThrowComError(HRESULT hr, IErrorInfo* info = nullptr);
// On a failed hr, throws ComError with the thread's error information
// (taken over from the thread's slot, which is left empty).
void ThrowIfFailed(HRESULT hr);

}  // namespace qv
