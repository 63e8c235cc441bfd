#pragma once
// The second connection the current-object exports hand objects out of
// (test-set tests): made and logged into the session's project on first
// use, kept until the session's disconnect, the client's end or the
// library's unload, and dropped whenever the held connection is found
// without a project. With "Enable" = "1" in "?zeph_surrogateprocess?" it is
// made in a process of its own, as the held connection is.
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

class CurrentObjectsConnection {
 public:
  static CurrentObjectsConnection& Instance();

  // Readies the connection: 1 (with "Connection is not available." as the
  // last error) when no project is open on the held connection, else 0
  // with the connection made and logged in. Raises the attempts' message
  // when none of the connection classes can be made or logged in.
  int Prepare();
  // The connection Prepare readied, or null.
  CComPtr<IDispatch> Get() const;
  // Disconnected, released and emptied.
  void Release() noexcept;

 private:
  // Held across the making (server calls), so one rank out from the leaves.
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kComponentObject, "flat API current-objects connection"};
  CComPtr<IDispatch> connection_;
};

}  // namespace qv::flatapi
