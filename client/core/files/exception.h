#pragma once
// exception_t: what the file-helper library throws. It carries a message
// or none; readers always get a text.
#include <optional>
#include <string>
#include <string_view>

class exception_t {
 public:
  exception_t() = default;
  explicit exception_t(std::u16string_view message) : message_(std::u16string(message)) {}
  virtual ~exception_t() = default;

  // The message, or "Unknown exception" without one.
  virtual std::u16string GetText() const;

 private:
  std::optional<std::u16string> message_;
};

namespace NAuxiliary {

// The library's failures with a message of their own; the error context
// that turns them into COM errors belongs to the users of the library.
class CServerException : public exception_t {
 public:
  using exception_t::exception_t;
};

}  // namespace NAuxiliary
