#pragma once
// exception_t: what the file-helper library throws. It carries a message
// or none; readers always get a text. CServerException adds where it was
// raised and its code, and turns itself into a COM error result.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"

class exception_t {
 public:
  exception_t() = default;
  explicit exception_t(std::u16string_view message) : message_(std::u16string(message)) {}
  virtual ~exception_t() = default;

  // The message, or "Unknown exception" without one.
  virtual std::u16string GetText() const;

 protected:
  const std::optional<std::u16string>& Message() const noexcept { return message_; }
  void SetMessage(std::optional<std::u16string> message) { message_ = std::move(message); }

 private:
  std::optional<std::u16string> message_;
};

namespace NAuxiliary {

class CServerException : public exception_t {
 public:
  // The longest source kept; longer names are cut.
  static constexpr std::size_t kMaxSource = 63;

  CServerException() = default;
  // A failure with a message only: code E_FAIL, no source.
  explicit CServerException(std::u16string_view message);
  // Records the thread's last system error and fills the format's
  // placeholders with the texts in order (see FormatMessageText: a
  // placeholder never reads what was not given, and no length is fixed).
  CServerException(REFCLSID clsid, REFIID iid, std::string_view source, HRESULT code,
                   std::u16string_view format = {}, std::initializer_list<std::u16string_view> args = {});

  // On a context object: the caught exception's message with code E_FAIL
  // and no system error; identifiers and source stay the context's.
  void Adopt(const exception_t& caught);

  // The thread's error information from this failure; the result to
  // return. A positive code or E_FAIL takes the system error (recorded, or
  // the thread's current one) as its HRESULT.
  HRESULT SetErrorInfo();
  // "source:message"; with no message the system's text for the code.
  bool FormatDescription(std::u16string& description) const;

  const std::string& Source() const noexcept { return source_; }
  const CLSID& Clsid() const noexcept { return clsid_; }
  const IID& Iid() const noexcept { return iid_; }
  HRESULT Code() const noexcept { return code_; }
  DWORD SystemError() const noexcept { return systemError_; }
  void SetSystemError(DWORD error) noexcept { systemError_ = error; }
  void SetCode(HRESULT code) noexcept { code_ = code; }

 private:
  CLSID clsid_ = GUID_NULL;
  IID iid_ = GUID_NULL;
  std::string source_;
  DWORD systemError_ = 0;
  HRESULT code_ = E_FAIL;
};

// Throws a CServerException of the library (no class of its own).
[[noreturn]] void ThrowServerException(std::string_view source, HRESULT code, std::u16string_view format,
                                       std::initializer_list<std::u16string_view> args = {});

// The decimal text of a number, for message arguments.
std::u16string DecimalText(long long value);

}  // namespace NAuxiliary
