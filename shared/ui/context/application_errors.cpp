#include "shared/ui/context/application_errors.h"

#include <QtGlobal>

namespace qv::ui {
namespace {

// Set and used on the thread of the UI only, as every widget is.
TApplicationErrorHandler& Handler() {
  static TApplicationErrorHandler handler;
  return handler;
}

void WriteToErrorOutput(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    qCritical("Unhandled error in an event handler: %s", e.what());
  } catch (...) {
    qCritical("Unhandled error of an unknown kind in an event handler");
  }
}

bool IsSilentAbort(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

TApplicationErrorHandler SetApplicationErrorHandler(TApplicationErrorHandler handler) {
  std::swap(Handler(), handler);
  return handler;
}

void HandleApplicationException(std::exception_ptr error) noexcept {
  if (error == nullptr || IsSilentAbort(error)) return;
  // A copy: the handler may install another while it runs.
  const TApplicationErrorHandler handler = Handler();
  if (!handler) return WriteToErrorOutput(error);
  try {
    handler(error);
  } catch (...) {
    WriteToErrorOutput(std::current_exception());
  }
}

}  // namespace qv::ui
