#pragma once
// The application's error path. Qt's event loop must never see an
// exception: every event handler and command of the UI that runs code which
// may raise hands what it raises to this path, which the application sets
// (to show the message to the user, as its main window does); until then
// the message goes to the error output. Silent aborts are not reported.
#include <exception>
#include <functional>
#include <utility>

#include "shared/text/exception.h"

namespace qv::ui {

// An abort that the application does not report to the user.
class EAbort : public shared::Exception {
 public:
  EAbort() : shared::Exception("Operation aborted") {}
};
class EAbortWithNoMessage : public EAbort {};
// The operation was abandoned because required fields are empty.
class EAbortFillRequiredFields : public EAbortWithNoMessage {};

using TApplicationErrorHandler = std::function<void(std::exception_ptr error)>;

// Installs the application's handler (empty: the error output); returns the
// one it replaces.
TApplicationErrorHandler SetApplicationErrorHandler(TApplicationErrorHandler handler);

// Reports an exception through the application's error path. A handler
// that raises itself is reported to the error output.
void HandleApplicationException(std::exception_ptr error) noexcept;

// Runs `body` for an event handler: what it raises goes to the
// application's error path rather than into Qt.
template <typename Body>
void GuardEvent(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

// The same for a handler that answers: `failed` when the body raised.
template <typename Result, typename Body>
Result GuardEvent(Result failed, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    HandleApplicationException(std::current_exception());
    return failed;
  }
}

}  // namespace qv::ui
