/*
 * Opens one connection on first demand and shares it under a lock until Release empties the
 * member, after which the next Get opens another.
 */
#include "flatapi/connect_thread/ex_connection.h"

#include <mutex>
#include <utility>

#include "flatapi/connect_thread/session_connection.h"

namespace qv::flatapi {

ExConnection& ExConnection::Instance() {
  static ExConnection held;
  return held;
}

CComPtr<IDispatch> ExConnection::Get() {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  // If the opening raises, the member stays empty and the next call tries again.
  if (!connection_) connection_ = OpenSessionConnection(OldestProjectName::kWithDomain);
  return connection_;
}

void ExConnection::Release() noexcept {
  CComPtr<IDispatch> released;
  {
    // Only the move is locked; the disconnecting calls run after it.
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    released = std::move(connection_);
  }
  LetGoConnection(std::move(released));
}

}  // namespace qv::flatapi
