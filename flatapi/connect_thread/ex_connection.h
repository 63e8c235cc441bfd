#pragma once
// ExConnection: the second connection GetQvConnectionEx hands to other
// components on servers above 720, made on first use and kept until the
// session's disconnect or the library's unload.
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

class ExConnection {
 public:
  static ExConnection& Instance();

  // The kept connection, made (OpenSessionConnection, the current class
  // first) when there is none; raises the attempts' message when none can
  // be made. Two callers at once make one.
  CComPtr<IDispatch> Get();
  // Disconnected, released and emptied.
  void Release() noexcept;

 private:
  // Held across the making (a server call), so one rank out from the leaves.
  qv::locks::Mutex mutex_{qv::locks::Rank::kComponentObject, "flat API second connection"};
  CComPtr<IDispatch> connection_;
};

}  // namespace qv::flatapi
