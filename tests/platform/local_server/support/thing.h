#pragma once
// The class the local-server tests serve: it answers the id of the process
// it lives in, so a test sees where each object was made.
#include <unistd.h>

#include "platform/com/object.h"

namespace qv::local_server::testing {

struct IThing : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("5E7A0C11-2B44-4F0D-9C3E-7A1B2C3D4E01");
  virtual HRESULT ServerPid(LONG* pid) = 0;

 protected:
  ~IThing() = default;
};

// Served by the test server program.
inline constexpr CLSID CLSID_Thing = qv::GuidFrom("5E7A0C11-2B44-4F0D-9C3E-7A1B2C3D4E02");
// Served from the test library, in process or by the surrogate host.
inline constexpr CLSID CLSID_HostedThing = qv::GuidFrom("5E7A0C11-2B44-4F0D-9C3E-7A1B2C3D4E03");

template <const CLSID* Clsid>
class CThing : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CThing<Clsid>, Clsid>, public IThing {
 public:
  QV_INTERFACE_MAP_BEGIN(CThing)
    QV_INTERFACE(IThing)
  QV_INTERFACE_MAP_END()

  HRESULT ServerPid(LONG* pid) override {
    *pid = static_cast<LONG>(getpid());
    return S_OK;
  }
};

}  // namespace qv::local_server::testing
