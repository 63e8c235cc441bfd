#pragma once
// The server calls of the customization, as an interface so that the load
// machinery can be driven by a test's own server. A failed call returns
// the server's error as a product error with its description (the error
// information set).
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

namespace qv::customization {

class ICustomizationServer {
 public:
  virtual ~ICustomizationServer() = default;
  // GetProjectCustomizationData.
  virtual HRESULT GetData(const CBstr& request, CBstr& answer) = 0;
  // SetProjectCustomizationData: a commit's change texts, answered with the
  // committed sections and VERSION. Servers that only load refuse it.
  virtual HRESULT SetData(const CBstr&, CBstr& answer) {
    answer = CBstr();
    return E_NOTIMPL;
  }
  // GenericFRecCall of an operation (GetProjectCustomizationVersion, ...).
  virtual HRESULT Call(const CBstr& operation, const CBstr& request, CBstr& answer) = 0;
  // A server of its own for a worker thread (the transport's Clone of the
  // server interface, with a copy of the session).
  virtual HRESULT Clone(std::unique_ptr<ICustomizationServer>& copy) = 0;
};

// The calls through a copy of the link (the session guard included).
std::unique_ptr<ICustomizationServer> MakeLinkServer(const CRemApiLinkXPtr& link);

}  // namespace qv::customization
